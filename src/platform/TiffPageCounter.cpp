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
// entries). A block cache turns each directory into one pread and makes seeks free. Directories
// mostly lie apart, with image data between them, and one small read holds a whole one; reads
// that keep landing just past the block mean directories packed together, so the block grows.
class Source {
public:
    Source(int fd, std::uint64_t size, const std::atomic<bool>* stop) : fd_(fd), size_(size), stop_(stop) {}

    tmsize_t Read(void* buffer, tmsize_t length)
    {
        if (length <= 0)
            return 0;
        const auto wanted = static_cast<std::uint64_t>(length);
        if (position_ >= size_)
            return 0;
        if (wanted > kSmallBlock)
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
    static constexpr std::uint64_t kSmallBlock = 512;
    static constexpr std::uint64_t kLargeBlock = 16384;

    bool Stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    bool Fill()
    {
        if (Stopped())
            return false;
        const std::uint64_t end = blockStart_ + blockLength_;
        const bool justPast = blockLength_ > 0 && position_ >= end && position_ < end + fillSize_;
        fillSize_ = justPast ? std::min(fillSize_ * 2, kLargeBlock) : kSmallBlock;
        ssize_t got;
        do {
            got = ::pread(fd_, block_, fillSize_, static_cast<off_t>(position_));
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return false;
        blockStart_ = position_;
        blockLength_ = static_cast<std::uint64_t>(got);
        return true;
    }

    tmsize_t Direct(void* buffer, std::uint64_t length)
    {
        if (Stopped())
            return -1;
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
    const std::atomic<bool>* stop_;
    std::uint64_t position_ = 0;
    std::uint64_t blockStart_ = 0;
    std::uint64_t blockLength_ = 0;
    std::uint64_t fillSize_ = kSmallBlock;
    unsigned char block_[kLargeBlock];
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

constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::int64_t>::max();

std::int32_t Count(int fd, const char* name, std::uint64_t size, const std::atomic<bool>* stop)
{
    Source source(fd, size, stop);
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

// O_NONBLOCK: a pipe or device that carries a TIFF name must not hang the scan.
UniqueFd OpenAt(int dirFd, const char* name)
{
    return UniqueFd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
}

}  // namespace

std::int32_t CountPages(const char* path)
{
    return CountPagesAt(AT_FDCWD, path);
}

std::int32_t CountPagesAt(int dirFd, const char* name, const std::atomic<bool>* stop)
{
    const UniqueFd fd = OpenAt(dirFd, name);
    // The attributes the open has just fetched: on a network drive, asking the server again
    // would cost one more round trip for every file.
    struct statx st {};
    if (!fd.IsOpen() ||
        ::statx(fd.Get(), "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_SIZE, &st) != 0 ||
        !S_ISREG(st.stx_mode))
        return 0;
    return Count(fd.Get(), name, st.stx_size, stop);
}

std::int32_t CountListedFileAt(int dirFd, const char* name, const std::atomic<bool>* stop)
{
    const UniqueFd fd = OpenAt(dirFd, name);
    // The end of the file is where reads stop returning bytes.
    return fd.IsOpen() ? Count(fd.Get(), name, kUnknownSize, stop) : 0;
}

}  // namespace TiffPageCounter
