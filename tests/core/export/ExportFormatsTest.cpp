/*
 * Pins the exact bytes that ExcelExport::Write and TextExport::Write produce from a ResultsModel
 * filled with Row literals. Fill first replaces the model's rows and only then sets each row's
 * check state, so the checks apply to the new rows. The Excel format writes every row, each cell
 * led by a TAB, with a closing TAB and a CR, and no header. The text format writes only checked
 * rows, cells joined by the given separator and ended by LF. Write failures are driven through
 * FailDevice, whose byte limit decides where writing breaks.
 */
#include "ExportFormats.h"

#include "FailDevice.h"
#include "ResultsModel.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Cells as UTF-8 C strings in column order: name, count, path, type. `checked` only affects the
// text export.
struct Row {
    const char* name;
    const char* count;
    const char* path;
    const char* type;
    bool checked;
};

// Its Excel line is 30 bytes: the cell texts 5+2+14+3 = 24 bytes, plus 5 TABs and one CR.
const Row kExample{"a.tif", "12", "/Volumes/Scans", "tif", true};

void Fill(ResultsModel& list, const std::vector<Row>& rows)
{
    // The ResultRows built here hold only the four texts; the check state is applied separately
    // below.
    ResultRows results;
    for (const Row& r : rows)
        results.append({QString::fromUtf8(r.name), QString::fromUtf8(r.count), QString::fromUtf8(r.path),
                        QString::fromUtf8(r.type)});
    list.ReplaceRows(results);
    // Check states are set by index after ReplaceRows, so row i of `rows` must match row i of the
    // model.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        list.SetCellCheck(i, rows[static_cast<size_t>(i)].checked);
}

QByteArray Excel(const ResultsModel& list)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const ExportResult result = ExcelExport::Write(list, buffer);
    // EXPECT rather than ASSERT, so a failed export still returns the partial buffer for the byte
    // comparison that follows.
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

}  // namespace

TEST(ExcelExport, WritesEveryRowAndColumnByteForByte)
{
    struct Case {
        const char* what;
        std::vector<Row> rows;
        QByteArray expected;
    };
    // Cells are written raw. Embedded TAB or CR, non-ASCII text and empty cells come out
    // unescaped, so a row of empty cells is still five TABs and a CR.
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
    // 30 bytes, as traced at kExample.
    EXPECT_EQ(Excel(example).size(), 30);
}

TEST(ExcelExport, GivesNCrAnd5NTabsForNRows)
{
    ResultsModel list;
    std::vector<Row> rows(5000, Row{"scan.tif", "120", "/Volumes/Scans/Archive", "tif", false});
    Fill(list, rows);
    const QByteArray bytes = Excel(list);
    // For N rows there are N CRs and 5N TABs: one TAB before each of the four cells plus the
    // closing one.
    EXPECT_EQ(bytes.count('\r'), 5000);
    EXPECT_EQ(bytes.count('\t'), 5 * 5000);
    EXPECT_EQ(bytes.front(), '\t');
    EXPECT_TRUE(bytes.endsWith("\ttif\t\r"));
    // No header row is ever written.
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
    // Keeps the hand-built Excel output above 256 KiB, several 64 KiB chunks long, for the
    // comparison below.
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
    // The separator is used whole, whether empty, several characters or non-ASCII (written as
    // UTF-8). A cell holding the separator is not escaped. No checked rows, or no rows at all,
    // gives an empty file.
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
    // Two Excel lines of 30 bytes each. A text line "a.tif;12;/Volumes/Scans;tif\n" is 24 cell
    // bytes + 3 semicolons + 1 LF = 28.
    const qint64 excelSize = 60;
    const qint64 textSize = 2 * 28;
    struct Case {
        const char* what;
        qint64 limit;
        bool excel;
        bool ok;
    };
    // Each limit is zero, inside the output, one byte short, or exactly the full size. ok must
    // turn true only at the exact size.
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
        // A reason must be present exactly when the write failed.
        EXPECT_EQ(result.reason.isEmpty(), c.ok) << c.what;
        // The device never holds more than its limit, whatever was offered.
        EXPECT_LE(device.Written().size(), c.limit) << c.what;
    }
}

TEST(ExportFormats, StopAtTheFirstFailedWrite)
{
    ResultsModel list;
    Fill(list, std::vector<Row>(20000, kExample));
    // 20000 rows are 600,000 bytes against a 1000-byte limit.
    FailDevice device(1000);
    const ExportResult result = ExcelExport::Write(list, device);
    EXPECT_FALSE(result.ok);
    // The reason is the device's own error text, passed through unchanged.
    EXPECT_EQ(result.reason, QStringLiteral("No space left on device"));
    EXPECT_EQ(device.Attempts(), 1);  // nothing more is tried after the first failure
}
