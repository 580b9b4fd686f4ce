// Writes the fuzz targets' starting inputs, one folder per target: for the page counter the
// files the tests' fixtures build (every layout and byte order, and the damaged ones: loops,
// truncation, offsets past the end, entry counts larger than the file); for the update data
// file and the support form, a few inputs of the shapes the tests read.
// Usage: fuzz_seeds <folder>
#include "TiffFixtures.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstdio>
#include <stdexcept>

using namespace TiffFixtures;

namespace {

void Save(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void TiffPageCounterSeeds(const QDir& folder)
{
    struct Written {
        const char* name;
        TiffOptions options;
    };
    const Written written[] = {
        {"one-page", {}},
        {"three-pages-big-endian", {.pages = 3, .bigEndian = true}},
        // Past the first 4 KiB, where the counter's read cache has to move.
        {"twenty-pages", {.pages = 20}},
        {"bigtiff-twelve-pages-big-endian", {.pages = 12, .bigTiff = true, .bigEndian = true}},
        {"bigtiff", {.pages = 2, .bigTiff = true}},
        {"bigtiff-big-endian-tiles", {.pages = 2, .bigTiff = true, .bigEndian = true, .layout = Layout::Tiles}},
        {"tiles-lzw", {.pages = 2, .layout = Layout::Tiles, .compression = 5}},
        {"packbits", {.compression = 32773}},
        {"deflate", {.compression = 8}},
    };
    for (const Written& seed : written)
        WriteTiff(folder.filePath(seed.name), seed.options);

    const std::vector<RawDirectory> three(3);
    QByteArray hugeEntryCount = BuildClassic(three);
    qToLittleEndian<std::uint16_t>(0xffff, hugeEntryCount.data() + DirectoryOffset(three, 2));
    QByteArray pastTheEnd = BuildClassic({{}});
    qToLittleEndian<std::uint32_t>(100000, pastTheEnd.data() + 4);
    QByteArray truncated = Read(folder.filePath("three-pages-big-endian"));
    truncated.chop(truncated.size() / 3);

    Save(folder.filePath("raw-three"), BuildClassic(three));
    Save(folder.filePath("raw-three-big-endian"), BuildClassic(three, true));
    Save(folder.filePath("raw-loop-to-first"), BuildClassic({{}, {}, {1, DirectoryOffset(three, 0)}}));
    Save(folder.filePath("raw-loop-to-itself"), BuildClassic({{}, {1, DirectoryOffset(three, 1)}}));
    Save(folder.filePath("raw-next-past-the-end"), BuildClassic({{}, {1, 100000}}));
    Save(folder.filePath("raw-huge-entry-count"), hugeEntryCount);
    Save(folder.filePath("raw-first-past-the-end"), pastTheEnd);
    Save(folder.filePath("truncated"), truncated);
    Save(folder.filePath("jpeg"), JpegBytes());
    Save(folder.filePath("png"), PngBytes());
}

// Data files as the update server writes them, and the shapes the reader must survive.
void UpdateDataFileSeeds(const QDir& folder)
{
    const struct {
        const char* name;
        const char* body;
    } seeds[] = {
        {"published", "version=1.3.0\r\ndownload-mac=http://h/files/Varenta.tar.gz?x=1\r\nsignature-mac=c2ln\r\n"},
        {"blanks-and-mixed-ends", " version = 1.10.0 \r download-mac =\thttp://h/get?f=V.tar&x==y\nflag\n"},
        {"odd-versions", "version=1.2b.7.4\nVERSION= -1e3.+2.5e-1\n"},
        {"error-page", "<html><body>Not Found</body></html>"},
    };
    for (const auto& seed : seeds)
        Save(folder.filePath(seed.name), seed.body);
}

// Support forms as the program sends them: texts separated by NUL bytes, each two a pair.
void SupportFormSeeds(const QDir& folder)
{
    const QList<QByteArray> sent = {"process", "1", "subject", "VRNTA Topic - Crash/Freeze", "message",
                                    "It hangs.\r\rApp Name:Varenta\r", "appname", "VRNTA", "name", "Zo\xC3\xAB \xE2\x82\xAC",
                                    "email", "jo.smith@example.com"};
    Save(folder.filePath("sent"), sent.join('\0'));
    Save(folder.filePath("escaped"), QByteArray("%&=,/\\][{}`~-_()*^$#!+;<>\r\n %2B"));
}

// Each target's seed folder is named after the target and made anew.
QDir Fresh(const QDir& root, const QString& target)
{
    QDir folder(root.filePath(target));
    if ((folder.exists() && !folder.removeRecursively()) || !root.mkpath(target))
        throw std::runtime_error("cannot make " + folder.path().toStdString());
    return folder;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try {
        const QDir root(QString::fromLocal8Bit(argv[1]));
        TiffPageCounterSeeds(Fresh(root, QStringLiteral("fuzz_tiff_page_counter")));
        UpdateDataFileSeeds(Fresh(root, QStringLiteral("fuzz_update_data_file")));
        SupportFormSeeds(Fresh(root, QStringLiteral("fuzz_support_form")));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
