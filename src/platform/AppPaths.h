// Folders the program keeps its files in.
#pragma once

#include <QString>

namespace AppPaths {

// The folder that holds the application's executable: files named without a folder live here.
QString ApplicationFolder();

// Moves "the folder that holds the application" elsewhere (tests use a temporary folder); an
// empty path goes back to the real one.
void SetApplicationFolder(const QString& folder);

}  // namespace AppPaths
