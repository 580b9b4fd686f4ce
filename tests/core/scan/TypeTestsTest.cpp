/*
 * Checks TypeOf and the two scans' tests against one table of file names. Each case gives the type
 * TypeOf reads, its field count, and the verdicts of the tree scan's test and of the single-folder
 * test for a visible and a hidden item.
 */
#include "TypeTests.h"

#include <gtest/gtest.h>

#include <string>

TEST(TypeTests, TypeFieldCountAndBothScansVerdicts)
{
    struct Case {
        const char* name;
        const char* type;
        int fields;
        bool tree;          // the tree scan's test
        bool singleVisible; // the single-folder scan's test, item visible
        bool singleHidden;  // the same, item hidden
    };
    const Case cases[] = {
        {"a.tif", "tif", 2, true, true, true},
        {"a.tiff", "tiff", 2, true, true, false},
        {"a.b.tif", "tif", 3, true, true, true},
        {"tiff", "tiff", 1, true, false, false},
        {"tif", "tif", 1, false, true, true},
        {"a.tif.", "", 3, false, false, false},
        {"a.TIF", "TIF", 2, true, true, true},
        {"a.Tiff", "Tiff", 2, true, true, false},
        {".tif", "tif", 2, true, true, true},
        {"x.tiff", "tiff", 2, true, true, false},
        {"TIFF", "TIFF", 1, true, false, false},
        {"a.tif.jpg", "jpg", 3, false, false, false},
        {"a.tiff2", "tiff2", 2, false, false, false},
        {"a.ti", "ti", 2, false, false, false},
        {"a tif", "a tif", 1, false, false, false},
        {"", "", 1, false, false, false},
        {".", "", 2, false, false, false},
    };
    // By the table, the type is the text after the last full stop, and the field count is the
    // number of full stops plus one: "a.b.tif" gives "tif" and 3, and "." gives "" and 2. Only the
    // tif spellings pass a hidden item's single-folder test.
    for (const Case& c : cases) {
        const ItemType item = TypeOf(c.name);
        EXPECT_EQ(std::string(item.type), c.type) << c.name;
        EXPECT_EQ(item.fieldCount, c.fields) << c.name;
        EXPECT_EQ(PassesTreeScanTest(item), c.tree) << c.name;
        EXPECT_EQ(PassesSingleFolderTest(item, true), c.singleVisible) << c.name << " (visible)";
        EXPECT_EQ(PassesSingleFolderTest(item, false), c.singleHidden) << c.name << " (hidden)";
    }
}
