// Folders the program keeps its files in.
#pragma once

#include <QString>

namespace AppPaths {

// The folder that holds the application's executable: files named without a folder live here.
QString ApplicationFolder();

// Moves "the folder that holds the application" elsewhere (tests use a temporary folder); an
// empty path goes back to the real one.
void SetApplicationFolder(const QString& folder);

// The user's configuration folder (XDG_CONFIG_HOME, else ~/.config), made when missing; empty
// when there is none or it cannot be made.
QString PreferencesFolder();

}  // namespace AppPaths
