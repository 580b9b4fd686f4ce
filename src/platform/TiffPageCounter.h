// Counts the pages (image file directories) of a TIFF file without decoding any image data.
//
// The rule: the count is the number of directories reached by following the chain from the
// header until a next-offset of 0, an offset already visited, or a directory that cannot be read
// whole; a file that is not a readable regular TIFF or BigTIFF file counts 0.
//
// Only the header and, per directory, its entry count and next offset are read. Errors and
// warnings are silenced per file, so counters may run on several threads at once.
#pragma once

#include <atomic>
#include <cstdint>

namespace TiffPageCounter {

// The page count of the file at path.
std::int32_t CountPages(const char* path);

// The page count of the file name in the open folder dirFd. A set stop flag ends the count at its
// next read, with 0, so a file on a slow drive does not hold up a stopped scan.
std::int32_t CountPagesAt(int dirFd, const char* name, const std::atomic<bool>* stop = nullptr);

// The same for a name that the folder's listing reports as a regular file (FolderEntry::regular):
// it is not asked again. Should it have been replaced meanwhile, it is still opened without
// blocking, and what is not a TIFF file still counts 0.
std::int32_t CountListedFileAt(int dirFd, const char* name, const std::atomic<bool>* stop = nullptr);

}  // namespace TiffPageCounter
