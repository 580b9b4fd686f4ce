/*
 * Tests the TIFF page counter against a table of cases. Each case is a file written through the
 * fixtures, raw hand-built bytes, or a missing path, a folder or a FIFO, paired with the page
 * count it must yield. MakeFiles turns each case into case<i>.tif in a temporary folder. The first
 * test counts every file three ways: by path, by name within an open folder descriptor, and as a
 * listed regular file. All three must match the expected count while nothing reaches stderr. A
 * second test repeats the path count on several threads at once, and a third checks that a set
 * stop flag gives 0.
 */
#include "TempFolder.h"
#include "TiffFixtures.h"
#include "TiffPageCounter.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

using namespace TiffFixtures;

namespace {

// Tells MakeFiles how to make the case's file: Written uses options, Bytes uses bytes, and the
// other three use neither.
enum class Kind { Written, Bytes, Missing, Folder, Fifo };

struct Case {
    const char* name;
    Kind kind;
    TiffOptions options;  // Kind::Written
    QByteArray bytes;     // Kind::Bytes
    // The count every counting call must return for this case; 0 is expected for each unreadable,
    // non-TIFF or directory-less input.
    std::int32_t pages;
};

Case Written(const char* name, TiffOptions options, std::int32_t pages)
{
    return {name, Kind::Written, options, {}, pages};
}

Case Bytes(const char* name, QByteArray bytes, std::int32_t pages)
{
    return {name, Kind::Bytes, {}, std::move(bytes), pages};
}

TiffOptions Pages(int pages)
{
    TiffOptions options;
    options.pages = pages;
    return options;
}

QByteArray Cut(QByteArray bytes, qsizetype size)
{
    bytes.truncate(size);
    return bytes;
}

// Three one-entry directories, the last pointing to `next`.
QByteArray ThreeDirectories(std::int64_t next, bool bigEndian = false)
{
    return BuildClassic({{}, {}, {1, next}}, bigEndian);
}

// One directory, but the header points far past the end of the file.
QByteArray FirstOffsetPastTheEnd()
{
    QByteArray bytes = BuildClassic({{}});
    // Bytes 4 to 7 of a classic header hold the first directory's offset, so this sends the
    // counter far past the end of a file this small.
    qToLittleEndian<std::uint32_t>(100000, bytes.data() + 4);
    return bytes;
}

// Directories of one entry each, the last claiming 65535 entries although the file holds one.
QByteArray HugeEntryCount(size_t count)
{
    const std::vector<RawDirectory> directories(count);
    QByteArray bytes = BuildClassic(directories);
    // The entry count is a directory's first two bytes, so the counter's position for the next
    // offset lands past the end. With count 1 nothing is whole and 0 pages are expected; with
    // count 2 only the first directory counts.
    qToLittleEndian<std::uint16_t>(0xffff, bytes.data() + DirectoryOffset(directories, count - 1));
    return bytes;
}

// A valid little-endian file whose last directory is made to point back to the first.
QByteArray LoopLastToFirst(const QByteArray& valid)
{
    QByteArray bytes = valid;
    auto* data = reinterpret_cast<uchar*>(bytes.data());
    // Version 43 in the header marks BigTIFF; every field is read little-endian, so only
    // little-endian input is walked correctly.
    const bool big = qFromLittleEndian<std::uint16_t>(data + 2) == 43;
    const std::uint64_t first = big ? qFromLittleEndian<std::uint64_t>(data + 8) : qFromLittleEndian<std::uint32_t>(data + 4);
    std::uint64_t offset = first;
    for (;;) {
        const std::uint64_t entries =
            big ? qFromLittleEndian<std::uint64_t>(data + offset) : qFromLittleEndian<std::uint16_t>(data + offset);
        // The next offset follows the entries: a 2-byte count and 12-byte entries in classic
        // files, an 8-byte count and 20-byte entries in BigTIFF. For example, a classic directory
        // at 8 with 10 entries has its next offset at 8 + 2 + 120 = 130.
        const std::uint64_t at = big ? offset + 8 + 20 * entries : offset + 2 + 12 * entries;
        const std::uint64_t next = big ? qFromLittleEndian<std::uint64_t>(data + at) : qFromLittleEndian<std::uint32_t>(data + at);
        // A zero next offset ends the chain; writing the first offset there closes a loop that a
        // counter without revisit detection would follow forever.
        if (next == 0) {
            if (big)
                qToLittleEndian<std::uint64_t>(first, data + at);
            else
                qToLittleEndian<std::uint32_t>(static_cast<std::uint32_t>(first), data + at);
            return bytes;
        }
        offset = next;
    }
}

// Every call writes the same source.tif, so the bytes are read back before the next call
// overwrites it.
QByteArray WrittenBytes(const TempFolder& temp, const TiffOptions& options)
{
    const QString path = temp.Path(QStringLiteral("source.tif"));
    WriteTiff(path, options);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

std::vector<Case> AllCases(const TempFolder& temp)
{
    const std::vector<RawDirectory> three = {{}, {}, {}};
    // The cut cases below add 2 for the entry count plus 6 (inside the entry) or 12 + 2 (inside
    // the next offset) to this offset. Either way only the first two directories stay whole, so
    // both expect 2.
    const auto third = static_cast<qsizetype>(DirectoryOffset(three, 2));
    TiffOptions big = Pages(5);
    big.bigTiff = true;
    TiffOptions bigBigEndian = big;
    bigBigEndian.bigEndian = true;
    TiffOptions bigEndian = Pages(2);
    bigEndian.bigEndian = true;
    TiffOptions tiles = Pages(3);
    tiles.layout = Layout::Tiles;
    TiffOptions bigTiles = tiles;
    bigTiles.bigTiff = true;
    bigTiles.bigEndian = true;
    TiffOptions lzw = Pages(2), packBits = Pages(2), deflate = Pages(2), deflateTiles = tiles;
    lzw.compression = 5;
    packBits.compression = 32773;
    deflate.compression = 8;
    deflateTiles.compression = 8;

    // Looping chains expect each directory once, and a next offset past the end still counts the
    // whole directory that holds it.
    return {
        Written("one page", Pages(1), 1),
        Written("two pages", Pages(2), 2),
        Written("five pages", Pages(5), 5),
        Written("fifty pages, directories over many blocks", Pages(50), 50),
        Written("big-endian", bigEndian, 2),
        Written("BigTIFF", big, 5),
        Written("BigTIFF big-endian", bigBigEndian, 5),
        Written("tiles", tiles, 3),
        Written("BigTIFF tiles big-endian", bigTiles, 3),
        Written("LZW", lzw, 2),
        Written("PackBits", packBits, 2),
        Written("Deflate", deflate, 2),
        Written("Deflate tiles", deflateTiles, 3),
        Bytes("hand-built, three directories", BuildClassic(three), 3),
        Bytes("hand-built big-endian", BuildClassic(three, true), 3),
        Bytes("two hundred directories packed back to back", BuildClassic(std::vector<RawDirectory>(200)), 200),
        Bytes("directories of 100 entries, wider than one small read", BuildClassic({{100}, {100}, {100}}), 3),
        Bytes("header without a directory", BuildClassic({}), 0),
        Bytes("first directory cut off", Cut(BuildClassic({{}}), 8), 0),
        Bytes("first offset past the end", FirstOffsetPastTheEnd(), 0),
        Bytes("directory pointing to itself", BuildClassic({{1, 8}}), 1),
        Bytes("loop back to the first directory", ThreeDirectories(8), 3),
        Bytes("loop back to the first, big-endian", ThreeDirectories(8, true), 3),
        Bytes("loop back to the second directory", ThreeDirectories(DirectoryOffset(three, 1)), 3),
        Bytes("BigTIFF loop back to the first directory", LoopLastToFirst(WrittenBytes(temp, big)), 5),
        Bytes("classic loop written by libtiff", LoopLastToFirst(WrittenBytes(temp, Pages(4))), 4),
        Bytes("last directory cut inside its entries", Cut(BuildClassic(three), third + 2 + 6), 2),
        Bytes("last directory cut inside its next offset", Cut(BuildClassic(three), third + 2 + 12 + 2), 2),
        Bytes("next offset past the end", ThreeDirectories(1000000), 3),
        Bytes("next offset near 4 GiB", ThreeDirectories(0xfffffff0), 3),
        Bytes("zero-entry directory alone", BuildClassic({{0}}), 1),
        Bytes("zero-entry directory in the middle", BuildClassic({{}, {0}, {}}), 3),
        Bytes("first directory's entry count 65535 running past the end", HugeEntryCount(1), 0),
        Bytes("second directory's entry count 65535 running past the end", HugeEntryCount(2), 1),
        Bytes("JPEG", JpegBytes(), 0),
        Bytes("PNG", PngBytes(), 0),
        Bytes("empty file", {}, 0),
        Bytes("text file", "These are not the pages you are looking for.\n", 0),
        Bytes("\"II*\" and nothing more", QByteArray("II*", 3), 0),
        Bytes("TIFF header with a wrong version", QByteArray::fromHex("49492b0008000000"), 0),
        {"missing file", Kind::Missing, {}, {}, 0},
        {"folder", Kind::Folder, {}, {}, 0},
        {"FIFO (must not block)", Kind::Fifo, {}, {}, 0},
    };
}

// Makes every case's file as case<i>.tif and returns the paths.
std::vector<QString> MakeFiles(const TempFolder& temp, const std::vector<Case>& cases)
{
    std::vector<QString> paths;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // The index in the name keeps each file lined up with cases[i] and paths[i].
        const QString path = temp.Path(QStringLiteral("case%1.tif").arg(i));
        switch (c.kind) {
        case Kind::Written: WriteTiff(path, c.options); break;
        case Kind::Bytes: temp.File(QFileInfo(path).fileName(), c.bytes); break;
        case Kind::Missing: break;
        case Kind::Folder: temp.Folder(QFileInfo(path).fileName()); break;
        // Opening a FIFO for reading blocks until a writer appears, so this case checks that
        // counting returns 0 without hanging.
        case Kind::Fifo: EXPECT_EQ(::mkfifo(path.toUtf8().constData(), 0600), 0); break;
        }
        paths.push_back(path);
    }
    return paths;
}

}  // namespace

TEST(TiffPageCounter, CountsDirectoriesByTheRule)
{
    TempFolder temp;
    const std::vector<Case> cases = AllCases(temp);
    const std::vector<QString> paths = MakeFiles(temp, cases);
    // The descriptor lets CountPagesAt and CountListedFileAt take names relative to the folder
    // instead of full paths.
    const UniqueFd folder(::open(temp.Path().toUtf8().constData(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(folder.IsOpen());

    // Damaged files must not make libtiff print anything.
    testing::internal::CaptureStderr();
    std::vector<std::int32_t> byPath, byFolder, listed;
    for (const QString& path : paths) {
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        byPath.push_back(TiffPageCounter::CountPages(path.toUtf8().constData()));
        byFolder.push_back(TiffPageCounter::CountPagesAt(folder.Get(), name.constData()));
        // As if the listing had said "regular file" (also for what is not: a file replaced since).
        listed.push_back(TiffPageCounter::CountListedFileAt(folder.Get(), name.constData()));
    }
    const std::string printed = testing::internal::GetCapturedStderr();

    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(byPath[i], cases[i].pages) << cases[i].name;
        EXPECT_EQ(byFolder[i], cases[i].pages) << cases[i].name << " (in an open folder)";
        EXPECT_EQ(listed[i], cases[i].pages) << cases[i].name << " (listed as a regular file)";
    }
    EXPECT_EQ(printed, "");
}

TEST(TiffPageCounter, ThreadsCountingAtOnceAgree)
{
    TempFolder temp;
    const std::vector<Case> cases = AllCases(temp);
    std::vector<std::string> paths;
    for (const QString& path : MakeFiles(temp, cases))
        paths.push_back(path.toStdString());

    constexpr int kRounds = 20;
    for (const int threadCount : {1, 2, 6, 16}) {
        // Each thread writes only its own vector, which is read after the threads join when the
        // inner block ends.
        std::vector<std::vector<std::int32_t>> results(threadCount);
        testing::internal::CaptureStderr();
        {
            std::vector<std::jthread> threads;
            for (int t = 0; t < threadCount; ++t) {
                threads.emplace_back([&paths, &out = results[t], t] {
                    out.assign(paths.size(), 0);
                    for (int round = 0; round < kRounds; ++round) {
                        // Each thread walks the files from a different starting point.
                        for (size_t k = 0; k < paths.size(); ++k) {
                            // The offset of 7 per thread spreads the starting points, e.g. thread
                            // 2 starts at case 14, wrapping modulo the case count.
                            const size_t i = (k + static_cast<size_t>(t) * 7) % paths.size();
                            const std::int32_t pages = TiffPageCounter::CountPages(paths[i].c_str());
                            // Round 0 records each count; a later mismatch stores -1, which no
                            // expected count equals, so an unstable result fails.
                            if (round == 0)
                                out[i] = pages;
                            else if (out[i] != pages)
                                out[i] = -1;  // changed between rounds
                        }
                    }
                });
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        for (int t = 0; t < threadCount; ++t) {
            ASSERT_EQ(results[t].size(), cases.size());
            for (size_t i = 0; i < cases.size(); ++i)
                EXPECT_EQ(results[t][i], cases[i].pages) << cases[i].name << " on thread " << t << " of " << threadCount;
        }
    }
}

TEST(TiffPageCounter, StopEndsTheCountAtItsNextRead)
{
    TempFolder temp;
    WriteTiff(temp.Path(QStringLiteral("fifty.tif")), Pages(50));
    const UniqueFd folder(::open(temp.Path().toUtf8().constData(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(folder.IsOpen());
    // running false lets the count finish, while stopped true ends it at its first read with 0.
    const std::atomic<bool> running = false, stopped = true;
    EXPECT_EQ(TiffPageCounter::CountPagesAt(folder.Get(), "fifty.tif", &running), 50);
    EXPECT_EQ(TiffPageCounter::CountPagesAt(folder.Get(), "fifty.tif", &stopped), 0);
}
