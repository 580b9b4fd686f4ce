#include "TiffPageCounter.h"

#include "UniqueFd.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace TiffPageCounter {

namespace {

// libtiff reads a directory as a few small reads (entry count, then the next offset after the
// entries). A one-block cache turns each directory into one pread and makes seeks free.
class Source {
public:
    Source(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    tmsize_t Read(void* buffer, tmsize_t length)
    {
        if (length <= 0)
            return 0;
        const auto wanted = static_cast<std::uint64_t>(length);
        if (position_ >= size_)
            return 0;
        if (wanted > sizeof block_)
            return Direct(buffer, wanted);
        if (position_ < blockStart_ || position_ + wanted > blockStart_ + blockLength_) {
            if (!Fill())
                return -1;
        }
        const std::uint64_t available = blockStart_ + blockLength_ - position_;
        const std::uint64_t count = std::min(wanted, available);
        std::memcpy(buffer, block_ + (position_ - blockStart_), count);
        position_ += count;
        return static_cast<tmsize_t>(count);
    }

    toff_t Seek(toff_t offset, int whence)
    {
        std::uint64_t base = 0;
        if (whence == SEEK_CUR)
            base = position_;
        else if (whence == SEEK_END)
            base = size_;
        const std::uint64_t target = base + offset;
        if (target > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<toff_t>(-1);
        position_ = target;
        return position_;
    }

    toff_t Size() const { return size_; }

private:
    bool Fill()
    {
        ssize_t got;
        do {
            got = ::pread(fd_, block_, sizeof block_, static_cast<off_t>(position_));
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return false;
        blockStart_ = position_;
        blockLength_ = static_cast<std::uint64_t>(got);
        return true;
    }

    tmsize_t Direct(void* buffer, std::uint64_t length)
    {
        auto* out = static_cast<unsigned char*>(buffer);
        std::uint64_t done = 0;
        while (done < length) {
            const ssize_t got = ::pread(fd_, out + done, length - done, static_cast<off_t>(position_ + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::uint64_t>(got);
        }
        position_ += done;
        return static_cast<tmsize_t>(done);
    }

    int fd_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::uint64_t blockStart_ = 0;
    std::uint64_t blockLength_ = 0;
    unsigned char block_[4096];
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t length)
{
    return static_cast<Source*>(handle)->Read(buffer, length);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    return static_cast<Source*>(handle)->Seek(offset, whence);
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return static_cast<Source*>(handle)->Size();
}

int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t)
{
}

int Silent(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;  // handled: nothing reaches libtiff's global handlers
}

// Set up once; libtiff copies what it needs at each open, so threads may share it.
TIFFOpenOptions* SilentOptions()
{
    static TIFFOpenOptions* options = [] {
        TIFFOpenOptions* made = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(made, Silent, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(made, Silent, nullptr);
        return made;
    }();
    return options;
}

std::int32_t Count(int fd, const char* name)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    Source source(fd, static_cast<std::uint64_t>(st.st_size));
    // "h": read the header only, not the first directory; "m": no memory mapping.
    TIFF* tiff = TIFFClientOpenExt(name, "rhm", &source, ReadProc, WriteProc, SeekProc, CloseProc,
                                   SizeProc, MapProc, UnmapProc, SilentOptions());
    if (!tiff)
        return 0;
    const tdir_t directories = TIFFNumberOfDirectories(tiff);
    TIFFClose(tiff);
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(directories, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t CountPages(const char* path)
{
    return CountPagesAt(AT_FDCWD, path);
}

std::int32_t CountPagesAt(int dirFd, const char* name)
{
    // O_NONBLOCK: a pipe or device that carries a TIFF name must not hang the scan.
    UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen())
        return 0;
    return Count(fd.Get(), name);
}

}  // namespace TiffPageCounter
