// The type of an item and the two scans' tests for TIFF files.
#pragma once

#include <string_view>

struct ItemType {
    int fieldCount = 1;     // one more than the number of "." in the name
    std::string_view type;  // the text after the last "."; the whole name when it has none
};

ItemType TypeOf(std::string_view displayName);

// The tree scan lists a visible file of type "tiff", or of type "tif" in a name that holds a ".".
bool PassesTreeScanTest(const ItemType& type);

// The single-folder scan lists an item of type "tif", visible or hidden, or of type "tiff" in a
// visible name that holds a ".".
bool PassesSingleFolderTest(const ItemType& type, bool visible);
