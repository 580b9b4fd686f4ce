#include "AppPaths.h"

#include "TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

namespace AppPaths {

namespace {

namespace fs = std::filesystem;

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

// A name, for comparing with the bundle's names only: bytes that are no text are lost.
QString NameOf(const fs::path& item)
{
    return QFile::decodeName(item.filename().c_str());
}

// The running executable as the system names it, in bytes; empty when it cannot be found.
// Found once, at the first call (the start-up's): an update moves the program file aside
// later on, and another copy's update may move it while this one runs, but this run's program
// stays the one at the path it was started from.
const fs::path& ExecutablePath()
{
    static const fs::path path = [] {
        std::error_code error;
        const fs::path executable = fs::read_symlink("/proc/self/exe", error);
        if (!error && executable.is_absolute())
            return executable;
        // Without /proc the framework's text is all there is; lost bytes show as replacement marks.
        const QString text = QCoreApplication::applicationFilePath();
        return text.contains(QChar::ReplacementCharacter) ? fs::path()
                                                          : fs::path(QFile::encodeName(text).toStdString());
    }();
    return path;
}

// The application item of an absolute, clean executable path (see ApplicationItem).
fs::path ItemOf(const fs::path& executable)
{
    const fs::path macOS = executable.parent_path();
    const fs::path contents = macOS.parent_path();
    const fs::path bundle = contents.parent_path();
    // A bundle is a folder named <name>.app; any other folder that holds Contents/MacOS is the
    // user's. (The root has no name, so it is never one.)
    const QString name = NameOf(bundle);
    std::error_code error;
    if (TextEquals(NameOf(macOS), u"MacOS") && TextEquals(NameOf(contents), u"Contents") && name.size() > 4 &&
        TextEquals(QStringView(name).right(4), u".app") &&
        fs::symlink_status(bundle, error).type() == fs::file_type::directory)
        return bundle;
    return executable;
}

// A path in text that names this folder: its own when text names it exactly; otherwise that of a
// descriptor held open on it for the rest of the run, which the system resolves to the folder
// itself, whatever bytes its name holds. Empty without a folder, or when it cannot be opened.
QString NameInText(const fs::path& folder)
{
    if (folder.empty())
        return {};
    const QString text = ExactText(QByteArray::fromStdString(folder.native()));
    if (!text.isEmpty())
        return text;
    const int descriptor = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return descriptor < 0 ? QString() : QStringLiteral("/proc/self/fd/%1").arg(descriptor);
}

}  // namespace

QString ApplicationItem(const QString& executable)
{
    if (executable.isEmpty())
        return {};
    const QString clean = QDir::cleanPath(QFileInfo(executable).absoluteFilePath());
    return QFile::decodeName(ItemOf(fs::path(QFile::encodeName(clean).toStdString())).c_str());
}

QString ExecutableFile()
{
    return ExactText(QByteArray::fromStdString(ExecutablePath().native()));
}

QString ApplicationFolder()
{
    if (!Override().isEmpty())
        return Override();
    // Found once, from the bytes the system names the program by: its folder keeps its name (or
    // its descriptor) for the whole run.
    static const QString folder = NameInText(ItemOf(ExecutablePath()).parent_path());
    return folder;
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

QString RuntimeFolder()
{
    const QByteArray bytes = qgetenv("XDG_RUNTIME_DIR");
    return bytes.startsWith('/') ? ExactText(bytes) : QString();
}

}  // namespace AppPaths
