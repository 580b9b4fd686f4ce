// Folders the program keeps its files in.
#pragma once

#include <QString>

namespace AppPaths {

// The application item of this executable: the bundle when the executable lies in
// <name>.app/Contents/MacOS and that folder exists, otherwise the executable file itself, as a
// clean absolute path. Empty for an empty path.
QString ApplicationItem(const QString& executable);

// The running executable file, found from the bytes the system names it by; empty when it cannot
// be found or its path has no name in text (a folder whose name is not UTF-8), so that nothing
// takes another item for it.
QString ExecutableFile();

// The folder that holds the application item: files named without a folder live here, so that
// they stay where they are when an update replaces the bundle. A path that names exactly that
// folder, also when its name is not UTF-8 (then through a descriptor held open on it); empty when
// the folder cannot be found.
QString ApplicationFolder();

// Moves "the folder that holds the application" elsewhere (tests use a temporary folder); an
// empty path goes back to the real one.
void SetApplicationFolder(const QString& folder);

// The user's configuration folder (XDG_CONFIG_HOME when it is an absolute path, else .config in
// the home folder), made when missing; empty when neither names an absolute path or the folder
// cannot be made.
QString PreferencesFolder();

// The user's runtime folder as XDG_RUNTIME_DIR names it, when that is an absolute path; empty
// otherwise. Nothing is made.
QString RuntimeFolder();

}  // namespace AppPaths
