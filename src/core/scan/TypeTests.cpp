/*
 * Splits an item's display name at its dots into a field count and a type, the text after the last
 * dot, and tests that type against "tif" and "tiff" with TextEquals. The two scan tests differ in
 * which spelling needs a dot in the name and where visibility counts.
 */
#include "TypeTests.h"

#include "TextRules.h"

#include <QString>

#include <algorithm>

ItemType TypeOf(std::string_view displayName)
{
    ItemType result;
    // "scan.01.tif" holds two dots, so it has 3 fields and type "tif"; a name ending in "." gets
    // an empty type.
    result.fieldCount = 1 + static_cast<int>(std::count(displayName.begin(), displayName.end(), '.'));
    const auto dot = displayName.rfind('.');
    result.type = dot == std::string_view::npos ? displayName : displayName.substr(dot + 1);
    return result;
}

namespace {
bool TypeIs(const ItemType& item, const char* text)
{
    return TextEquals(QUtf8StringView(item.type.data(), static_cast<qsizetype>(item.type.size())),
                      QLatin1StringView(text));
}
}  // namespace

bool PassesTreeScanTest(const ItemType& type)
{
    return (type.fieldCount > 1 && TypeIs(type, "tif")) || TypeIs(type, "tiff");
}

bool PassesSingleFolderTest(const ItemType& type, bool visible)
{
    return (type.fieldCount > 1 && visible && TypeIs(type, "tiff")) || TypeIs(type, "tif");
}
