/*
 * Builds and removes a folder chain deeper than any accepted path by working only through
 * descriptors, one level at a time. The constructor creates each level relative to the previous
 * one's descriptor, and the destructor collapses the chain from the top. No full path is ever
 * formed, so depth is limited only by the levels asked for.
 */
#include "DeepTree.h"

#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteAt(int folderFd, const char* name, const QByteArray& bytes)
{
    const UniqueFd fd(::openat(folderFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // A short write counts as a failure just like an open that failed.
    if (!fd.IsOpen() || ::write(fd.Get(), bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
        throw std::runtime_error("cannot write in the deep tree");
}

}  // namespace

DeepTree::DeepTree(const QString& top, const QByteArray& bottomTiff, const QByteArray& midTiff,
                   const std::vector<int>& midLevels, int levels, std::string name)
    : top_(::open(top.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), name_(std::move(name))
{
    if (!top_.IsOpen())
        throw std::runtime_error("cannot open the top of the deep tree");
    // A duplicate, so reassigning at closes only the copy and top_ stays open for the destructor.
    UniqueFd at(::dup(top_.Get()));
    for (int level = 1; level <= levels; ++level) {
        if (::mkdirat(at.Get(), name_.c_str(), 0755) != 0)
            throw std::runtime_error("cannot build the deep tree");
        at = UniqueFd(::openat(at.Get(), name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!at.IsOpen())
            throw std::runtime_error("cannot open a level of the deep tree");
        if (std::find(midLevels.begin(), midLevels.end(), level) != midLevels.end())
            WriteAt(at.Get(), "z.tif", midTiff);
    }
    WriteAt(at.Get(), "bottom.tif", bottomTiff);
}

DeepTree::~DeepTree()
{
    const char* d = name_.c_str();
    for (;;) {
        const UniqueFd level(::openat(top_.Get(), d, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!level.IsOpen())
            return;
        ::unlinkat(level.Get(), "z.tif", 0);
        ::unlinkat(level.Get(), "bottom.tif", 0);
        // Moves this level's subfolder up beside it as "next", removes the emptied level, and
        // renames "next" back. The chain shortens by one each pass; at the bottom the move fails
        // and the loop ends after the last level goes.
        const bool more = ::renameat(level.Get(), d, top_.Get(), "next") == 0;
        ::unlinkat(top_.Get(), d, AT_REMOVEDIR);
        if (!more || ::renameat(top_.Get(), "next", top_.Get(), d) != 0)
            return;
    }
}
