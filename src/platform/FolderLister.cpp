#include "FolderLister.h"

#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace FolderLister {

bool IsVisibleName(const std::string& name)
{
    return name.empty() || name.front() != '.';
}

bool List(int dirFd, std::vector<FolderEntry>& entries, const ListingStopped& stopped)
{
    entries.clear();
    // Straight from the folder's own descriptor, without a directory stream: one folder costs its
    // open and the reads of its entries, which counts on a network drive.
    if (::lseek(dirFd, 0, SEEK_SET) != 0)
        return false;
    const auto failed = [&entries] {
        entries.clear();
        return false;
    };
    alignas(8) char buffer[32768];
    for (;;) {
        if (stopped && stopped())
            return failed();
        const ssize_t got = ::getdents64(dirFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed();
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            FolderEntry item;
            item.name = name;
            item.visible = IsVisibleName(item.name);
            if (entry->d_type == DT_DIR) {
                item.isFolder = true;
            } else if (entry->d_type == DT_REG) {
                item.regular = true;
            } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                // A link counts as what it points to; a broken link as a file that is not regular.
                if (stopped && stopped())
                    return failed();
                item.isLink = entry->d_type == DT_LNK;
                struct stat st {};
                bool known = false;
                if (!item.isLink) {
                    // The file system does not say what the entry is: look without following it.
                    known = ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
                    item.isLink = known && S_ISLNK(st.st_mode);
                }
                if ((known && !item.isLink) || ::fstatat(dirFd, name, &st, 0) == 0) {
                    item.isFolder = S_ISDIR(st.st_mode);
                    item.regular = S_ISREG(st.st_mode);
                }
            }
            entries.push_back(std::move(item));
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

bool List(const std::string& folder, std::vector<FolderEntry>& entries, const ListingStopped& stopped)
{
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        entries.clear();
        return false;
    }
    return List(fd.Get(), entries, stopped);
}

}  // namespace FolderLister
