#include "FolderLister.h"

#include "UniqueFd.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace FolderLister {

bool IsVisibleName(const std::string& name)
{
    return name.empty() || name.front() != '.';
}

bool List(int dirFd, std::vector<FolderEntry>& entries)
{
    entries.clear();
    // fdopendir takes the descriptor it is given; the caller keeps its own.
    const int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        FolderEntry item;
        item.name = name;
        item.visible = IsVisibleName(item.name);
        if (entry->d_type == DT_DIR) {
            item.isFolder = true;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // A link counts as what it points to; a broken link as a file.
            struct stat st {};
            item.isFolder = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

bool List(const std::string& folder, std::vector<FolderEntry>& entries)
{
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        entries.clear();
        return false;
    }
    return List(fd.Get(), entries);
}

}  // namespace FolderLister
