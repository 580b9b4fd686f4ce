// Counts the pages (image file directories) of a TIFF file without decoding any image data.
//
// The rule: the count is the number of directories reached by following the chain from the
// header until a next-offset of 0, an offset already visited, or a directory that cannot be read
// whole; a file that is not a readable regular TIFF or BigTIFF file counts 0.
//
// Only the header and, per directory, its entry count and next offset are read. Errors and
// warnings are silenced per file, so counters may run on several threads at once.
#pragma once

#include <cstdint>

namespace TiffPageCounter {

// The page count of the file at path.
std::int32_t CountPages(const char* path);

// The page count of the file name in the open folder dirFd.
std::int32_t CountPagesAt(int dirFd, const char* name);

}  // namespace TiffPageCounter
