// The distinct types of the results list, in the order first seen: the items of the filter menu
// after "All". Types that differ only in letter case are one type, kept as first seen.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class TypeWords {
public:
    // Passes a type that is not empty to AddWord.
    void AddLine(const QString& type);
    // Records a type of two or more characters; shorter ones are never offered.
    void AddWord(const QString& type);

    const QStringList& Keys() const { return keys_; }

private:
    QHash<QString, qsizetype> index_;  // case-folded type -> position in keys_
    QStringList keys_;
};
