// TIFF files made in the test: valid ones written with libtiff, and hand-built byte images of
// damaged ones (loops, truncation, offsets past the end).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace TiffFixtures {

enum class Layout { Strips, Tiles };

struct TiffOptions {
    int pages = 1;
    bool bigTiff = false;
    bool bigEndian = false;
    Layout layout = Layout::Strips;
    std::uint16_t compression = 1;  // COMPRESSION_NONE; also LZW (5), PACKBITS (32773), DEFLATE (8)
};

// Writes a valid TIFF file of small images with libtiff; throws when libtiff refuses.
void WriteTiff(const QString& path, const TiffOptions& options = {});

// One directory of a hand-built classic TIFF file.
struct RawDirectory {
    std::uint16_t entries = 1;  // entry count as written; the entries themselves are dummies
    // Where the next-offset points: kNextInOrder (the following directory, or 0 after the
    // last), or an explicit byte offset (0 ends the chain).
    std::int64_t next = kNextInOrder;
    static constexpr std::int64_t kNextInOrder = -1;
};

// The bytes of a classic TIFF file whose directories follow the 8-byte header back to back.
// DirectoryOffset(i) says where directory i begins, for building loops.
QByteArray BuildClassic(const std::vector<RawDirectory>& directories, bool bigEndian = false);
std::uint32_t DirectoryOffset(const std::vector<RawDirectory>& directories, size_t index);

// A few bytes of a JPEG and of a PNG file.
QByteArray JpegBytes();
QByteArray PngBytes();

}  // namespace TiffFixtures
