// One row of the results list: a TIFF file found by a scan, in the texts the list shows.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct ResultRow {
    QString name;       // the file's name
    QString pagecount;  // the page count in decimal, "0" when the file yields no page
    QString filepath;   // the absolute path of the folder that holds the file
    QString filetype;   // the file's type: the last "."-separated part of its name, as found
    // The file's path in the file system's own bytes, kept only when the texts above cannot give
    // it back (a name or folder that is not valid UTF-8 shows with replacement characters).
    // Empty for every other row, and for rows reloaded from the results database.
    QByteArray nativePath = {};

    friend bool operator==(const ResultRow&, const ResultRow&) = default;
};
// Relocatable strings: a growing list of a million rows is moved in one realloc, not row by
// row, so appending a batch never stalls the user-interface thread.
Q_DECLARE_TYPEINFO(ResultRow, Q_RELOCATABLE_TYPE);

using ResultRows = QList<ResultRow>;
