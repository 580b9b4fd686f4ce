// Lists the entries of a folder, in name order, so that every run sees them in the same order.
#pragma once

#include <string>
#include <vector>

struct FolderEntry {
    std::string name;
    bool isFolder = false;  // a folder, or a link to one
    bool visible = true;    // hidden entries are those whose name begins with "."
    bool regular = false;   // a regular file, or a link to one
};

namespace FolderLister {

// Hidden means a name that begins with ".".
bool IsVisibleName(const std::string& name);

// The entries of the open folder dirFd ("." and ".." left out), sorted by name byte by byte; read
// from the start of the descriptor, whose position it moves. Returns false, with no entries, when
// the folder cannot be read.
bool List(int dirFd, std::vector<FolderEntry>& entries);

// The same for a folder given by its path.
bool List(const std::string& folder, std::vector<FolderEntry>& entries);

}  // namespace FolderLister
