// Reading the update data file and weighing versions, from the cases the file format allows.
#include "DataFile.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* what;
    const char* body;
    // Lists every key the parsed file must hold, so the count check at the Count comparison also
    // rules out extra keys; a trailing line end adds the empty key "" with an empty value.
    std::vector<std::pair<const char*, const char*>> expected;  // key -> value, all of them
};

const ParseCase kParseCases[] = {
    {"LF lines", "version=1.3.0\ndownload-mac=http://h/p/V.tar.gz",
     {{"version", "1.3.0"}, {"download-mac", "http://h/p/V.tar.gz"}}},
    {"CR LF lines with blanks around = read the same", "version = 1.3.0 \r\n download-mac =\thttp://h/p/V.tar.gz\r\n",
     {{"version", "1.3.0"}, {"download-mac", "http://h/p/V.tar.gz"}, {"", ""}}},
    {"CR lines and mixed ends", "a=1\rb=2\r\nc=3\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"", ""}}},
    {"a value keeps every = after the first", "download-mac=http://h/get?f=V.tar&x==y",
     {{"download-mac", "http://h/get?f=V.tar&x==y"}}},
    {"a line without = is a key with an empty value", "  just words  ", {{"just words", ""}}},
    {"the last of two lines of a key counts", "version=1.0.0\nversion=2.0.0", {{"version", "2.0.0"}}},
    {"keys ignore letter case and the last spelling's value counts", "Version=1.0.0\nVERSION=3.0.0",
     {{"version", "3.0.0"}}},
    {"an empty body is one empty key", "", {{"", ""}}},
    {"an error page has no version", "<html><body>Not Found</body></html>",
     {{"<html><body>Not Found</body></html>", ""}}},
};

}  // namespace

// Runs each case under its own trace label, so a failure names the case it came from.
TEST(DataFile, Parse)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.what);
        const DataFile data = ParseDataFile(QString::fromUtf8(c.body));
        // Comparing the count catches stray keys, such as the empty key that a trailing CR or LF
        // leaves behind.
        EXPECT_EQ(data.Count(), static_cast<qsizetype>(c.expected.size()));
        for (const auto& [key, value] : c.expected) {
            EXPECT_TRUE(data.HasKey(QString::fromUtf8(key))) << key;
            // The default "absent" can never be an expected value, so a stored empty value cannot
            // be mistaken for a missing key.
            EXPECT_EQ(data.Lookup(QString::fromUtf8(key), QStringLiteral("absent")), QString::fromUtf8(value)) << key;
        }
    }
}

TEST(DataFile, LookupOfAnAbsentKeyGivesTheDefault)
{
    const DataFile data = ParseDataFile(QStringLiteral("version=2"));
    EXPECT_FALSE(data.HasKey(QStringLiteral("download-mac")));
    // Without a second argument, the default is an empty QString.
    EXPECT_EQ(data.Lookup(QStringLiteral("download-mac")), QString());
    EXPECT_EQ(data.Lookup(QStringLiteral("download-mac"), QStringLiteral("d")), QStringLiteral("d"));
}

// The expected weights fit major*1000 + minor*100 + patch, with no carry between fields: "1.10.0"
// gives 1000 + 1000 + 0 = 2000, the same as "2.0.0".
TEST(DataFile, VersionWeights)
{
    const struct {
        const char* version;
        // Signed, because a leading minus makes the weight negative ("-1.0.0" gives -1000).
        std::int32_t weight;
    } cases[] = {
        {"1.3.0", 1300},
        {"2", 2000},
        {"1.9.9", 1909},
        {"1.10.0", 2000},  // weighs as much as 2.0.0
        {"1.12.0", 2200},  // and outweighs 2.1.0
        {"2.1.0", 2100},
        {"1.2.3.4", 1203},  // a fourth field is ignored
        {"1.x.5", 1005},    // a field that is no number counts 0
        {"1.2b.7", 1207},   // a field counts as far as it begins with a number
        {" 3 . 1", 3100},
        {"-1.0.0", -1000},
        {"", 0},
        {"abc", 0},
        {"99999999", 2147483647},  // beyond 32 bits the weight stays at the largest
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionWeight(QString::fromUtf8(c.version)), c.weight) << c.version;
    // The three-number overload gives the same sums as the string form.
    EXPECT_EQ(VersionWeight(1, 9, 9), 1909);
    EXPECT_EQ(VersionWeight(2, 0, 0), VersionWeight(QStringLiteral("1.10.0")));
}

// Each case shows how far Val reads a leading number, with 0 when no number starts the text.
TEST(DataFile, Val)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12", 12}, {"  7abc", 7}, {"+4", 4}, {"-2.5", -2.5}, {".5", 0.5}, {"3.", 3}, {"1e2", 100},
        {"1e", 1}, {"e5", 0}, {"", 0}, {"-", 0}, {"x1", 0}, {"\xd9\xa3", 0} /* Arabic-Indic three */,
    };
    // Doubles are compared to within a few units in the last place, so -2.5 and 0.5 match even
    // after arithmetic.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.text)), c.value) << c.text;
}
