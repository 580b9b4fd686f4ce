// A chain of folders named "d" (or a name of the test's choosing), too deep for any path the
// system accepts (a path is at most 4,096 bytes), built and removed through descriptors, which
// TempFolder's own removal cannot do. A file "bottom.tif" ends the chain; some levels hold a file
// "z.tif" after their subfolder.
#pragma once

#include "UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

class DeepTree {
public:
    static constexpr int kLevels = 3000;

    DeepTree(const QString& top, const QByteArray& bottomTiff, const QByteArray& midTiff = {},
             const std::vector<int>& midLevels = {}, int levels = kLevels, std::string name = "d");
    // Flattens the chain from the top: each level's subfolder moves up in its place.
    ~DeepTree();
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

private:
    UniqueFd top_;
    std::string name_;
};
