/*
 * Forks a child that makes a download folder and writes the file, then ends with _exit, which runs
 * no destructors or exit handlers. The parent waits for it, then finds the folder by comparing the
 * parent folder's listing before and after.
 */
#include "KilledDownload.h"

#include "PackageDownload.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <sys/wait.h>
#include <unistd.h>

QString LeftByAKilledDownload(const QString& parent, const QString& name, const QByteArray& bytes)
{
    const QStringList before = QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const pid_t child = ::fork();
    if (child == 0) {
        // Ends before the folder's owner can remove it: the child's own folder object never goes.
        auto* folder = new PackageDownload::Folder(parent);
        QFile file(folder->FilePath(name));
        const bool written = folder->IsValid() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        file.close();
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    // A failed fork, an abnormal end or a nonzero exit status all give an empty result.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    const QStringList after = QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The first entry missing from the earlier listing is taken as the child's folder.
    for (const QString& entry : after) {
        if (!before.contains(entry))
            return parent + QLatin1Char('/') + entry;
    }
    return {};
}
