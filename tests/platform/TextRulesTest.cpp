/*
 * Table-driven checks of three small helpers: TextEquals, which ignores case and nothing else;
 * ToInt32, which rounds and clamps; and CentredTopLeft, which centres one size inside another.
 */
#include "Centring.h"
#include "TextRules.h"

#include <gtest/gtest.h>
#include <limits>

TEST(TextEquals, IgnoresLetterCaseOnly)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"tif", "tif", true},      {"tif", "TIF", true},   {"Tiff", "tIFF", true}, {"All", "all", true},
        {"w", "W", true},          {"tif", "tiff", false}, {"tif", "tif ", false}, {"", "", true},
        {"Été", "éTÉ", true},      {"a", "", false},
    };
    // The "tif " case shows that trailing spaces are not trimmed, and "Été" shows that case
    // folding covers letters beyond ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(TextEquals(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.equal) << c.a << " / " << c.b;
    // UTF-8 and Latin-1 views compare with the same rule.
    EXPECT_TRUE(TextEquals(QUtf8StringView("TIF"), QLatin1StringView("tif")));
}

TEST(ToInt32, RoundsToNearestAndClamps)
{
    struct Case {
        double in;
        std::int32_t out;
    };
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    // Halves round away from zero (2.5 to 3, -1.5 to -2), values past the int32 range clamp to its
    // ends, and NaN gives 0.
    const Case cases[] = {
        {0.0, 0},   {1.4, 1},     {1.5, 2},     {2.5, 3},     {-1.5, -2},   {-0.4, 0},
        {125.0, 125}, {3e10, max}, {-3e10, min}, {2147483647.4, max}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToInt32(c.in), c.out) << c.in;
}

TEST(CentredTopLeft, CentresAndMayGoNegative)
{
    EXPECT_EQ(CentredTopLeft({1024, 768}, {774, 670}), QPoint(125, 49));
    EXPECT_EQ(CentredTopLeft({1920, 1080}, {253, 179}), QPoint(834, 451));  // 833.5 and 450.5 round up
    // A window larger than the screen gives negative corners: (640 − 774) / 2 = −67 and (480 −
    // 670) / 2 = −95.
    EXPECT_EQ(CentredTopLeft({640, 480}, {774, 670}), QPoint(-67, -95));
}
