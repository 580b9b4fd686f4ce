// Counts the pages of arbitrary bytes, handed to the counter as a regular file the way a scan
// meets one. The count must come back, never negative, and never more than one page for each
// byte where a directory could begin.
#include "TiffPageCounter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file for the whole run, rewritten for each input; opened by path through /proc,
// so the counter goes through its real open, stat and read calls.
struct InputFile {
    InputFile()
    {
        fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    }

    void Replace(const std::uint8_t* data, std::size_t size) const
    {
        if (::ftruncate(fd, 0) != 0)
            std::abort();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t wrote = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (wrote <= 0)
                std::abort();
            done += static_cast<std::size_t>(wrote);
        }
    }

    int fd = -1;
    char path[40] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const InputFile file;
    file.Replace(data, size);
    const std::int32_t pages = TiffPageCounter::CountPages(file.path);
    // Smaller than a header: no page. Otherwise each page is a directory at its own offset
    // inside the file, so there are fewer pages than bytes.
    if (pages < 0 || (size < 8 && pages != 0) || static_cast<std::size_t>(pages) > size) {
        std::fprintf(stderr, "%zu bytes counted as %d pages\n", size, static_cast<int>(pages));
        std::abort();
    }
    return 0;
}
