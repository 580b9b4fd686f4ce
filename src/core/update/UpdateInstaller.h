// Puts a downloaded update in place of the running program, starts the new copy and quits; at the
// next start, removes the copy it set aside. Every step is checked: when one fails the running copy
// is put back, so the user is never left without a working program. The program's name changes
// hands in one atomic step, so that a kill or a power cut at any moment leaves a whole program
// under it, the old one or the new one; the next start removes what such a cut leaves behind.
#pragma once

#include "FileItems.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace UpdateUtilities {

// The steps of the swap, in their order; after each one the program's name holds a whole program.
enum class SwapStep {
    NewCopyStaged,    // the new copy lies beside the program as "n-" + name + "-" + a random tag,
                      // written to the disk
    NamesExchanged,   // the new copy has the program's name, the replaced copy the new copy's
                      // (or "o-" + name + "-" + the tag where the file system cannot exchange names)
    OldCopySetAside,  // the replaced copy lies in the temporary folder as "o-" + name
    NewCopyStarted,   // the new copy has been started; the application quits next
};

// What the installer touches outside its own logic. The defaults act on the running program, the
// system's temporary folder, real processes and the event loop; tests replace single members.
struct InstallerEnvironment {
    std::function<QString()> executableFile;   // the running executable file
    std::function<QString()> temporaryFolder;  // where the replaced copy is set aside
    // Moves or renames an item to a place where nothing stands; false leaves the item where it was.
    std::function<bool(const QString& from, const QString& to)> move;
    // Swaps the names of two items of one file system in one atomic step.
    std::function<FileItems::ExchangeResult(const QString& a, const QString& b)> exchange;
    // Gives an existing file a second name in its folder (a hard link); false where refused.
    std::function<bool(const QString& file, const QString& second)> link;
    // Copies an item to a place where nothing stands, written to the disk; false leaves nothing.
    std::function<bool(const QString& from, const QString& to)> copy;
    std::function<bool(const QString& item)> removeEntry;  // a file, a link or an empty folder
    std::function<bool(const QString& program)> launch;    // starts a program on its own
    std::function<void()> quit;                            // ends the application with status 0
    std::function<void(SwapStep)> stepDone;                // told after each step of the swap
    // The folder of the lock file that keeps installations and start-up clean-ups apart (see
    // UpdateLockFolder); empty: there is none, and neither is guarded.
    std::function<QString()> lockFolder;
    // How long an installation waits for another copy's clean-up, or another installation, to let
    // go of the lock that keeps them apart, before it gives up.
    std::chrono::milliseconds lockWait = std::chrono::seconds(10);
};

// Installs an environment, its empty members taken from the defaults; returns the one it replaces.
InstallerEnvironment SetInstallerEnvironment(InstallerEnvironment environment);

// The folder the lock file lies in: the user's runtime folder (XDG_RUNTIME_DIR) where it is an
// absolute path to a folder of the user's own that no one else may write in, else the user's
// configuration folder where it is such a folder; empty where neither is.
QString UpdateLockFolder();

// The application item: the bundle when the executable lies in <name>.app/Contents/MacOS and the
// bundle exists, otherwise the executable file itself. Empty only without an executable file.
QString GetExecutableFile();

// True when the folder that holds the application item can take the new copy beside it (see
// FileItems::TakesNewItems): without that no update can be installed, so none is downloaded.
bool ProgramFolderTakesNewItems();

// Installs a downloaded package (a tar archive, or the new program as it is) in place of the
// running program, starts the new copy once and asks the application to quit: True. False, with
// the running program in its place, when there is nothing to install, the program's folder takes
// no new item, or any step fails.
bool SwapFiles(const QString& downloadedFile);

// The arguments tar unpacks this package with ("-xzvf" or "-xvf", the package, the options that
// keep neither the archive's owners nor its special permission bits, "-C", its folder), or
// nothing when the package's name shows no tar archive.
std::optional<QStringList> TarArguments(const QString& package);

// The name tar's verbose listing gives the top item: the text before its first "/", or the whole
// output when it holds none.
QString TopItemName(const QByteArray& tarOutput);

// Unpacks a tar package into its own folder and returns the item it holds, deleting the package.
// Entries are unpacked as an ordinary user's: owned by the user, without set-user, set-group or
// sticky bits. A package whose name shows no tar archive is returned as it is. Empty, with the
// package kept, when an entry would land outside one top item, tar fails, tar names no real
// entry, or the item holds anything but files, folders and links that lead to a place inside it;
// what tar unpacked before it failed, and an item refused for what it holds, are removed again.
QString ExtractArchive(const QString& downloadedFile);

// Deletes a file, a link (never what it points to) or a folder with its content. A folder gets at
// most twice its initial number of entries as passes; what cannot be deleted stays, silently.
void DeleteFileOrFolder(const QString& item);

// Deletes the copy that the last update set aside in the temporary folder ("o-" + name), what an
// update cut short left beside the program (a copy under "n-" or "o-" + name + "-" + a random tag
// of 16 hexadecimal digits, the original of a move of one across file systems), each when it is
// the user's own and not a link, and the download folders that runs cut off before their end left
// in the temporary folder. Items that merely look like these are the user's and stay; so does
// everything an installation under way in another copy of the program has made.
void Cleanup();

}  // namespace UpdateUtilities
