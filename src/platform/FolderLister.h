// Lists the entries of a folder, in name order, so that every run sees them in the same order.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct FolderEntry {
    std::string name;
    bool isFolder = false;  // a folder, or a link to one
    bool visible = true;    // hidden entries are those whose name begins with "."
    bool regular = false;   // a regular file, or a link to one
    bool isLink = false;    // a symbolic link, whatever it leads to
};

namespace FolderLister {

// Hidden means a name that begins with ".".
bool IsVisibleName(const std::string& name);

// Asked before each read of a folder's entries and before each look at what a link (or an entry
// of unknown kind) is; true ends the listing there, so that a huge folder on a slow drive does not
// hold up a stopped scan.
using ListingStopped = std::function<bool()>;

// The entries of the open folder dirFd ("." and ".." left out), sorted by name byte by byte; read
// from the start of the descriptor, whose position it moves. Returns false, with no entries, when
// the folder cannot be read or the listing was stopped.
bool List(int dirFd, std::vector<FolderEntry>& entries, const ListingStopped& stopped = {});

// The same for a folder given by its path.
bool List(const std::string& folder, std::vector<FolderEntry>& entries, const ListingStopped& stopped = {});

}  // namespace FolderLister
