// One row of the results list: a TIFF file found by a scan, in the texts the list shows.
#pragma once

#include <QList>
#include <QString>

struct ResultRow {
    QString name;       // the file's name
    QString pagecount;  // the page count in decimal, "0" when the file yields no page
    QString filepath;   // the absolute path of the folder that holds the file
    QString filetype;   // the file's type: the last "."-separated part of its name, as found

    friend bool operator==(const ResultRow&, const ResultRow&) = default;
};
// Four relocatable strings: a growing list of a million rows is moved in one realloc, not row by
// row, so appending a batch never stalls the user-interface thread.
Q_DECLARE_TYPEINFO(ResultRow, Q_RELOCATABLE_TYPE);

using ResultRows = QList<ResultRow>;
