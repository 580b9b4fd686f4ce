/*
 * Checks that TypeWords keeps each type once, comparing without letter case, in the order first
 * seen, and drops types under two characters. The keys must match whether they are built line by
 * line with AddLine or from result rows with Of.
 */
#include "TypeWords.h"

#include <gtest/gtest.h>

TEST(TypeWords, KeysAreDistinctTypesOfTwoOrMoreCharactersInFirstSeenOrder)
{
    struct Case {
        const char* name;
        QStringList lines;
        QStringList keys;
    };
    // "été" folds onto "ÉTÉ" and is dropped, while "ét" is a different type and stays. Blanks are
    // not trimmed, so " tif" and "tif " are keys of their own.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"empty and one-character types", {"", "t", "", "T", "é"}, {}},
        {"two characters", {"ti"}, {"ti"}},
        {"many rows of one type", QStringList(1000, "tif"), {"tif"}},
        {"letter case ignored, first seen kept", {"TIF", "tif", "Tif", "tIF"}, {"TIF"}},
        {"first-seen order", {"tiff", "t", "tif", "TIFF", "", "jp", "tif", "Jp"}, {"tiff", "tif", "jp"}},
        {"non-ASCII letter case", {"ÉTÉ", "été", "ét"}, {"ÉTÉ", "ét"}},
        {"spaces count", {"tif", "tif ", " tif"}, {"tif", "tif ", " tif"}},
        {"long type", {QString(300, 'x')}, {QString(300, 'x')}},
    };
    for (const Case& c : cases) {
        TypeWords words;
        ResultRows rows;
        for (const QString& line : c.lines) {
            words.AddLine(line);
            // The rows are built from the same lines, so Of over them must give the same keys as
            // AddLine did.
            rows.append({QStringLiteral("a.") + line, "1", "/x", line});
        }
        EXPECT_EQ(words.Keys(), c.keys) << c.name;
        EXPECT_EQ(TypeWords::Of(rows).Keys(), c.keys) << c.name << ", from rows";
    }
}

TEST(TypeWords, AddWordAloneDropsShortTypes)
{
    TypeWords words;
    words.AddWord("");
    words.AddWord("t");
    words.AddWord("ti");
    words.AddWord("TI");
    EXPECT_EQ(words.Keys(), QStringList{"ti"});
}

TEST(TypeWords, ANewCollectionStartsEmpty)
{
    TypeWords words;
    words.AddLine("tif");
    // Assigning a fresh TypeWords drops what was kept, so "TIF" afterwards is new again and is
    // kept in upper case.
    words = TypeWords();
    EXPECT_TRUE(words.Keys().isEmpty());
    words.AddLine("TIF");
    EXPECT_EQ(words.Keys(), QStringList{"TIF"});
}
