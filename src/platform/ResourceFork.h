// The application's resource file: pictures compiled into the program and found by resource id,
// through a table that says where each id's picture lies.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <map>

class ResourceFork {
public:
    // Resource id -> path of its picture: a Qt resource path (":/...") or a file.
    using Table = std::map<std::int32_t, QString>;

    explicit ResourceFork(Table table);

    // The picture with this id, or a null image when the table has no such id or its picture
    // cannot be read.
    QImage GetPicture(std::int32_t id);

    // How many pictures were asked for, found or not.
    int Reads() const { return reads_; }

private:
    Table table_;
    int reads_ = 0;
};
