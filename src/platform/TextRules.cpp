/*
 * Holds the program's case-insensitive text comparison and its rounding of a double to a clamped
 * 32-bit integer.
 */
#include "TextRules.h"

#include <cmath>
#include <limits>

bool TextEquals(QAnyStringView a, QAnyStringView b) noexcept
{
    return QAnyStringView::compare(a, b, Qt::CaseInsensitive) == 0;
}

std::int32_t ToInt32(double value) noexcept
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // The bounds are checked after rounding, so 2147483647.6 rounds to 2147483648 and clamps to
    // the maximum instead of overflowing the cast.
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}
