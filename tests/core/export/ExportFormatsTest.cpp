#include "ExportFormats.h"

#include "FailDevice.h"
#include "FileProbes.h"
#include "FileSizeLimit.h"
#include "ResultsModel.h"
#include "TempFolder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace {

struct Row {
    const char* name;
    const char* count;
    const char* path;
    const char* type;
    bool checked;
};

const Row kExample{"a.tif", "12", "/Volumes/Scans", "tif", true};

void Fill(ResultsModel& list, const std::vector<Row>& rows)
{
    ResultRows results;
    for (const Row& r : rows)
        results.append({QString::fromUtf8(r.name), QString::fromUtf8(r.count), QString::fromUtf8(r.path),
                        QString::fromUtf8(r.type)});
    list.ReplaceRows(results);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        list.SetCellCheck(i, rows[static_cast<size_t>(i)].checked);
}

QByteArray Excel(const ResultsModel& list)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const ExportResult result = ExcelExport::Write(list, buffer);
    EXPECT_TRUE(result.ok) << result.reason.toStdString();
    return buffer.data();
}

QByteArray Text(const ResultsModel& list, const QString& separator)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const ExportResult result = TextExport::Write(list, buffer, separator);
    EXPECT_TRUE(result.ok) << result.reason.toStdString();
    return buffer.data();
}

// Exports the list as ".xls" into the file at the path, as the Export window does: the file is
// finished only when every row went in. Gives the outcome of the first step that failed.
ExportResult ExportExcel(const ResultsModel& list, const QString& path)
{
    const std::unique_ptr<QIODevice> file = CreateExportFile(path);
    if (!file)
        return ExportResult::Failed(QStringLiteral("not created"));
    const ExportResult written = ExcelExport::Write(list, *file);
    return written.ok ? CloseExportFile(*file) : written;
}

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

}  // namespace

TEST(ExcelExport, WritesEveryRowAndColumnByteForByte)
{
    struct Case {
        const char* what;
        std::vector<Row> rows;
        QByteArray expected;
    };
    const Case cases[] = {
        {"empty list gives an empty file", {}, ""},
        {"the example row", {kExample}, "\ta.tif\t12\t/Volumes/Scans\ttif\t\r"},
        {"checked and unchecked rows alike, in list order",
         {{"b.tiff", "0", "/x", "tiff", false}, {"c.TIF", "3", "/y", "TIF", true}},
         "\tb.tiff\t0\t/x\ttiff\t\r\tc.TIF\t3\t/y\tTIF\t\r"},
        {"non-ASCII cells written as UTF-8 unchanged",
         {{"Übersicht – 東京.tif", "7", "/Scans/Café", "tif", false}},
         "\t\xC3\x9C" "bersicht \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC.tif\t7\t/Scans/Caf\xC3\xA9\ttif\t\r"},
        {"TAB and CR inside a cell are not escaped",
         {{"a\tb.tif", "1", "/p\rq", "tif", true}},
         "\ta\tb.tif\t1\t/p\rq\ttif\t\r"},
        {"empty cells still get their TAB", {{"", "", "", "", false}}, "\t\t\t\t\t\r"},
    };
    for (const Case& c : cases) {
        ResultsModel list;
        Fill(list, c.rows);
        EXPECT_EQ(Excel(list), c.expected) << c.what;
    }
    ResultsModel example;
    Fill(example, {kExample});
    EXPECT_EQ(Excel(example).size(), 30);
}

TEST(ExcelExport, GivesNCrAnd5NTabsForNRows)
{
    ResultsModel list;
    std::vector<Row> rows(5000, Row{"scan.tif", "120", "/Volumes/Scans/Archive", "tif", false});
    Fill(list, rows);
    const QByteArray bytes = Excel(list);
    EXPECT_EQ(bytes.count('\r'), 5000);
    EXPECT_EQ(bytes.count('\t'), 5 * 5000);
    EXPECT_EQ(bytes.front(), '\t');
    EXPECT_TRUE(bytes.endsWith("\ttif\t\r"));
    EXPECT_FALSE(bytes.contains("Name"));
}

// Several buffers' worth of multi-byte text: chunk boundaries must not split or drop bytes.
TEST(ExportFormats, LongListsMatchTheRowsJoinedByHand)
{
    ResultsModel list;
    std::vector<Row> rows;
    for (int i = 0; i < 10000; ++i)
        rows.push_back({i % 3 ? "ä€😀.tif" : "plain.tif", "42", "/Bänder/Ölbild", "tif", i % 2 == 0});
    Fill(list, rows);

    QByteArray excel;
    QByteArray text;
    for (const Row& r : rows) {
        excel += QByteArray("\t") + r.name + "\t" + r.count + "\t" + r.path + "\t" + r.type + "\t\r";
        if (r.checked)
            text += QByteArray(r.name) + ", " + r.count + ", " + r.path + ", " + r.type + "\n";
    }
    EXPECT_GT(excel.size(), 4 * 64 * 1024);
    EXPECT_EQ(Excel(list), excel);
    EXPECT_EQ(Text(list, QStringLiteral(", ")), text);
}

TEST(TextExport, WritesCheckedRowsJoinedBySeparator)
{
    struct Case {
        const char* what;
        std::vector<Row> rows;
        QString separator;
        QByteArray expected;
    };
    const Row unchecked{"u.tif", "5", "/u", "tif", false};
    const Case cases[] = {
        {"semicolon", {kExample}, ";", "a.tif;12;/Volumes/Scans;tif\n"},
        {"one TAB, as Tab Delimited hands over", {kExample}, "\t", "a.tif\t12\t/Volumes/Scans\ttif\n"},
        {"empty separator runs the texts together", {kExample}, "", "a.tif12/Volumes/Scanstif\n"},
        {"several characters used whole", {kExample}, " -> ", "a.tif -> 12 -> /Volumes/Scans -> tif\n"},
        {"non-ASCII separator as UTF-8", {kExample}, "§", "a.tif\xC2\xA7" "12\xC2\xA7/Volumes/Scans\xC2\xA7tif\n"},
        {"unchecked rows are skipped",
         {unchecked, kExample, unchecked, {"z.tiff", "1", "/z", "tiff", true}},
         ";",
         "a.tif;12;/Volumes/Scans;tif\nz.tiff;1;/z;tiff\n"},
        {"no checked row gives an empty file", {unchecked, unchecked}, ";", ""},
        {"empty list gives an empty file", {}, ";", ""},
        {"a cell holding the separator is written unchanged",
         {{"a;b.tif", "2", "/p", "tif", true}},
         ";",
         "a;b.tif;2;/p;tif\n"},
        {"non-ASCII cells written as UTF-8 unchanged",
         {{"ß.tif", "1", "/日本", "tif", true}},
         "\t",
         "\xC3\x9F.tif\t1\t/\xE6\x97\xA5\xE6\x9C\xAC\ttif\n"},
    };
    for (const Case& c : cases) {
        ResultsModel list;
        Fill(list, c.rows);
        EXPECT_EQ(Text(list, c.separator), c.expected) << c.what;
    }
}

TEST(ExportFormats, ReportAWriteThatFails)
{
    ResultsModel list;
    Fill(list, {kExample, kExample});
    const qint64 excelSize = 60;
    const qint64 textSize = 2 * 28;
    struct Case {
        const char* what;
        qint64 limit;
        bool excel;
        bool ok;
    };
    const Case cases[] = {
        {"xls: nothing fits", 0, true, false},
        {"xls: fails in the first row", 10, true, false},
        {"xls: one byte short", excelSize - 1, true, false},
        {"xls: everything fits", excelSize, true, true},
        {"txt: fails in the second line", 40, false, false},
        {"txt: one byte short", textSize - 1, false, false},
        {"txt: everything fits", textSize, false, true},
    };
    for (const Case& c : cases) {
        FailDevice device(c.limit);
        const ExportResult result = c.excel ? ExcelExport::Write(list, device)
                                            : TextExport::Write(list, device, ";");
        EXPECT_EQ(result.ok, c.ok) << c.what;
        EXPECT_EQ(result.reason.isEmpty(), c.ok) << c.what;
        EXPECT_LE(device.Written().size(), c.limit) << c.what;
    }
}

TEST(ExportFormats, StopAtTheFirstFailedWrite)
{
    ResultsModel list;
    Fill(list, std::vector<Row>(20000, kExample));
    FailDevice device(1000);
    const ExportResult result = ExcelExport::Write(list, device);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, QStringLiteral("No space left on device"));
    EXPECT_EQ(device.Attempts(), 1);  // nothing more is tried after the first failure
}

TEST(ExportFiles, CreateReplacesAndClosesChecked)
{
    TempFolder folder;
    EXPECT_EQ(CreateExportFile(folder.Path("missing/Varenta.xls")), nullptr);
    EXPECT_EQ(CreateExportFile(folder.Path()), nullptr);

    // An existing longer file holds only the new bytes afterwards.
    const QString path = folder.File("Varenta.txt", QByteArray(500, 'x'));
    ResultsModel list;
    Fill(list, {kExample});
    std::unique_ptr<QIODevice> file = CreateExportFile(path);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(TextExport::Write(list, *file, ";").ok);
    EXPECT_TRUE(CloseExportFile(*file).ok);
    EXPECT_EQ(FileBytes(path), "a.tif;12;/Volumes/Scans;tif\n");
}

// A full disk that shows only when the file's own buffer goes out at the close.
TEST(ExportFiles, CloseReportsAFullDisk)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    ResultsModel list;
    Fill(list, {kExample});
    std::unique_ptr<QIODevice> file = CreateExportFile(QStringLiteral("/dev/full"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(ExcelExport::Write(list, *file).ok);
    const ExportResult closed = CloseExportFile(*file);
    EXPECT_FALSE(closed.ok);
    EXPECT_FALSE(closed.reason.isEmpty());
}

// A drive that fills up part-way through the export: the file that the export would replace keeps
// every byte, nothing is left beside it, and the reason is the one of the call that failed.
TEST(ExportFiles, AFailedExportLeavesTheFileItWouldReplace)
{
    struct Case {
        const char* what;
        int rows;  // of 30 bytes each; the writer hands the file 64 KiB at a time
        off_t room;
    };
    const Case cases[] = {
        {"nothing fits", 10, 0},
        {"a short export fails part-way through its one write", 583, 4096},
        {"fails part-way through the first full buffer", 3000, 4096},
        {"fails part-way through the second buffer", 3000, 70000},
    };
    const QByteArray old(30000, 'o');
    for (const Case& c : cases) {
        TempFolder folder;
        const QString path = folder.File(QStringLiteral("old.xls"), old);
        ResultsModel list;
        Fill(list, std::vector<Row>(static_cast<size_t>(c.rows), kExample));
        ExportResult result;
        {
            const FileSizeLimit drive(c.room);
            result = ExportExcel(list, path);
        }
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.reason.toStdString(), Reason(EFBIG)) << c.what;
        EXPECT_EQ(FileBytes(path), old) << c.what;
        EXPECT_EQ(Entries(folder.Path()), QStringList({"old.xls"})) << c.what;
    }
}

// The new file takes the name last of all; when that fails, the reason is the rename's.
TEST(ExportFiles, AFailedRenameSaysWhyAndLeavesNothingBehind)
{
    TempFolder folder;
    const QString path = folder.Path(QStringLiteral("Varenta.xls"));
    ResultsModel list;
    Fill(list, {kExample});
    std::unique_ptr<QIODevice> file = CreateExportFile(path);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(ExcelExport::Write(list, *file).ok);
    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);  // the name is taken meanwhile
    const ExportResult closed = CloseExportFile(*file);
    file.reset();
    EXPECT_FALSE(closed.ok);
    EXPECT_EQ(closed.reason.toStdString(), Reason(EISDIR));
    EXPECT_EQ(Entries(folder.Path()), QStringList({"Varenta.xls"}));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// Through a link, the file that the link names is replaced; the link stays a link, and the file
// keeps its permissions.
TEST(ExportFiles, ReplacingThroughALinkKeepsTheLinkAndThePermissions)
{
    TempFolder folder;
    const QString real = folder.File(QStringLiteral("data/real.xls"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    const QString link = folder.Link(QStringLiteral("data/real.xls"), QStringLiteral("link.xls"));
    ResultsModel list;
    Fill(list, {kExample});
    const ExportResult result = ExportExcel(list, link);
    EXPECT_TRUE(result.ok) << result.reason.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(FileBytes(real), "\ta.tif\t12\t/Volumes/Scans\ttif\t\r");
    EXPECT_EQ(ModeOf(real), mode_t(0640));
    EXPECT_EQ(Entries(folder.Path()), QStringList({"data", "link.xls"}));
    EXPECT_EQ(Entries(folder.Path(QStringLiteral("data"))), QStringList({"real.xls"}));
}

// A folder that the user may not write to takes no new file beside the old one: a file there that
// the user may write is exported over in place.
TEST(ExportFiles, AFileInAFolderThatCannotBeWrittenIsWrittenInPlace)
{
    TempFolder folder;
    const QByteArray inner = QFile::encodeName(folder.Folder(QStringLiteral("read-only")));
    const QString path = folder.File(QStringLiteral("read-only/old.xls"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(folder.Path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    ASSERT_EQ(::chmod(inner.constData(), 0555), 0);
    ResultsModel list;
    Fill(list, {kExample});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An administrator may write in any folder: the export runs as another user then.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            ::_exit(3);
        ::_exit(ExportExcel(list, path).ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(::chmod(inner.constData(), 0755), 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "the other user cannot reach the test's folder";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FileBytes(path), QByteArray("\ta.tif\t12\t/Volumes/Scans\ttif\t\r"));
    EXPECT_EQ(Entries(QFile::decodeName(inner)), QStringList({"old.xls"}));
}

// A target that is not a regular file, such as a named pipe, is written in place and stays what
// it is.
TEST(ExportFiles, WritesAPipeInPlace)
{
    TempFolder folder;
    const QString path = folder.Path(QStringLiteral("pipe"));
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    // A reader is there already, so that the export's open does not wait for one.
    const int reader = ::open(native.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ResultsModel list;
    Fill(list, {kExample});
    const ExportResult result = ExportExcel(list, path);
    char buffer[256];
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    EXPECT_TRUE(result.ok) << result.reason.toStdString();
    EXPECT_EQ(QByteArray(buffer, static_cast<qsizetype>(std::max<ssize_t>(got, 0))),
              "\ta.tif\t12\t/Volumes/Scans\ttif\t\r");
    struct stat st {};
    ASSERT_EQ(::lstat(native.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(folder.Path()), QStringList({"pipe"}));
}
