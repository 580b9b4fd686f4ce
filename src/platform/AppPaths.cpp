#include "AppPaths.h"

#include "FileItems.h"
#include "TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AppPaths {

namespace {

QString& Override()
{
    static QString folder;
    return folder;
}

// The path as text when text names exactly these bytes; empty otherwise: bytes that are no text
// would come back from it as the name of another item.
QString ExactText(const QByteArray& path)
{
    const QString text = QFile::decodeName(path);
    return QFile::encodeName(text) == path ? text : QString();
}

}  // namespace

QString ApplicationItem(const QString& executable)
{
    if (executable.isEmpty())
        return {};
    const QString clean = QDir::cleanPath(QFileInfo(executable).absoluteFilePath());
    const QFileInfo macOS(QFileInfo(clean).absolutePath());
    const QFileInfo contents(macOS.absolutePath());
    const QFileInfo bundle(contents.absolutePath());
    // A bundle is a folder named <name>.app; any other folder that holds Contents/MacOS is the
    // user's. (The root has no name, so it is never one.)
    const QString name = bundle.fileName();
    if (TextEquals(macOS.fileName(), u"MacOS") && TextEquals(contents.fileName(), u"Contents") &&
        name.size() > 4 && TextEquals(QStringView(name).right(4), u".app") &&
        FileItems::KindOf(bundle.absoluteFilePath()) == FileItems::ItemKind::Folder)
        return bundle.absoluteFilePath();
    return clean;
}

QString ApplicationFolder()
{
    if (!Override().isEmpty())
        return Override();
    const QString item = ApplicationItem(QCoreApplication::applicationFilePath());
    return item.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(item).absolutePath();
}

void SetApplicationFolder(const QString& folder)
{
    Override() = folder;
}

QString PreferencesFolder()
{
    // As the XDG rules ask: XDG_CONFIG_HOME when it is an absolute path, otherwise .config in the
    // home folder. Without either there is none, rather than a folder at the root or in the
    // working folder.
    QByteArray bytes = qgetenv("XDG_CONFIG_HOME");
    if (!bytes.startsWith('/')) {
        bytes = qgetenv("HOME");
        if (!bytes.startsWith('/'))
            return {};
        bytes += "/.config";
    }
    const QString text = ExactText(bytes);
    if (text.isEmpty())
        return {};
    const QString folder = QDir::cleanPath(text);
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return {};
        // A configuration folder made here is the user's own, as the XDG rules ask.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

}  // namespace AppPaths
