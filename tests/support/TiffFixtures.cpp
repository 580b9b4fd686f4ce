/*
 * Produces TIFF test input in two ways. WriteTiff has libtiff write real pages of 16 by 16 grey
 * pixels, in strips or as one tile per page. BuildClassic assembles a classic TIFF byte by byte
 * through Writer, so directory counts and next-offsets can take any value. DirectoryOffset
 * computes where each hand-built directory lands, which callers use to point a next-offset back at
 * an earlier directory.
 */
#include "TiffFixtures.h"

#include <tiffio.h>

#include <stdexcept>
#include <string>

namespace TiffFixtures {

void WriteTiff(const QString& path, const TiffOptions& options)
{
    // "8" selects BigTIFF and "b" or "l" sets the byte order; bigTiff with bigEndian, for example,
    // gives "w8b".
    std::string mode = "w";
    mode += options.bigTiff ? "8" : "";
    mode += options.bigEndian ? "b" : "l";
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), mode.c_str());
    if (!tiff)
        throw std::runtime_error("cannot create " + path.toStdString());
    constexpr std::uint32_t side = 16;
    std::vector<unsigned char> pixels(side * side);
    for (int page = 0; page < options.pages; ++page) {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 7 + page);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, options.compression);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // PAGENUMBER takes two values: this page's index counted from zero, and the total page
        // count.
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, options.pages);
        bool written = true;
        if (options.layout == Layout::Tiles) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
            // A single 16 by 16 tile at 0,0 covers the whole page.
            written = TIFFWriteTile(tiff, pixels.data(), 0, 0, 0, 0) >= 0;
        } else {
            // With 16 rows per strip the whole page is one strip, written one scanline at a time.
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
            for (std::uint32_t row = 0; row < side && written; ++row)
                written = TIFFWriteScanline(tiff, pixels.data() + row * side, row, 0) >= 0;
        }
        // TIFFWriteDirectory ends this page so the next can begin. On any failure the handle is
        // closed before throwing.
        if (!written || !TIFFWriteDirectory(tiff)) {
            TIFFClose(tiff);
            throw std::runtime_error("libtiff refused to write " + path.toStdString());
        }
    }
    TIFFClose(tiff);
}

namespace {
class Writer {
public:
    explicit Writer(bool bigEndian) : bigEndian_(bigEndian) {}
    void U16(std::uint16_t v)
    {
        if (bigEndian_) {
            // For example, 0x002A goes out as 00 2A in big-endian order and as 2A 00 in
            // little-endian order.
            Byte(v >> 8);
            Byte(v);
        } else {
            Byte(v);
            Byte(v >> 8);
        }
    }
    void U32(std::uint32_t v)
    {
        if (bigEndian_) {
            // A 32-bit value is written as two 16-bit halves, high half first when big-endian, and
            // each half follows the same byte order.
            U16(static_cast<std::uint16_t>(v >> 16));
            U16(static_cast<std::uint16_t>(v));
        } else {
            U16(static_cast<std::uint16_t>(v));
            U16(static_cast<std::uint16_t>(v >> 16));
        }
    }
    void Byte(unsigned v) { bytes_.append(static_cast<char>(v & 0xff)); }
    QByteArray& Bytes() { return bytes_; }

private:
    bool bigEndian_;
    QByteArray bytes_;
};
}  // namespace

std::uint32_t DirectoryOffset(const std::vector<RawDirectory>& directories, size_t index)
{
    // The header takes 8 bytes; each directory takes a 2-byte count, 12 bytes per entry and a
    // 4-byte next-offset. For example, two one-entry directories put directory 1 at 8 + 2 + 12 + 4
    // = 26.
    std::uint32_t offset = 8;
    for (size_t i = 0; i < index; ++i)
        offset += 2 + 12u * directories[i].entries + 4;
    return offset;
}

QByteArray BuildClassic(const std::vector<RawDirectory>& directories, bool bigEndian)
{
    Writer out(bigEndian);
    out.Byte(bigEndian ? 'M' : 'I');
    out.Byte(bigEndian ? 'M' : 'I');
    // The header is the byte-order mark, then 42, then the first directory's offset: 8, right
    // after the header, or 0 when there are no directories.
    out.U16(42);
    out.U32(directories.empty() ? 0 : 8);
    for (size_t i = 0; i < directories.size(); ++i) {
        const RawDirectory& directory = directories[i];
        out.U16(directory.entries);
        for (std::uint16_t e = 0; e < directory.entries; ++e) {
            // Every entry is the same tag 256 of type SHORT with count 1 and value 1, so with more
            // than one entry the tag repeats.
            out.U16(256);  // ImageWidth
            out.U16(3);    // SHORT
            out.U32(1);
            out.U32(1);
        }
        std::uint32_t next = 0;
        // kNextInOrder gives the following directory's computed offset, or 0 after the last. Any
        // other value is written as given, cut to 32 bits, so it can point past the end or back at
        // an earlier directory.
        if (directory.next == RawDirectory::kNextInOrder)
            next = i + 1 < directories.size() ? DirectoryOffset(directories, i + 1) : 0;
        else
            next = static_cast<std::uint32_t>(directory.next);
        out.U32(next);
    }
    return out.Bytes();
}

QByteArray JpegBytes()
{
    return QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffdb004300080606070605080707070909080a0c140d0c0b0b0c1912130f141d1a1f1e1d1a1c1c20242e2720222c231c1c2837292c30313434341f27393d38323c2e333432ffd9");
}

QByteArray PngBytes()
{
    return QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                               "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082");
}

}  // namespace TiffFixtures
