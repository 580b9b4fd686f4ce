// The distinct types of the results list, in the order first seen: the items of the filter menu
// after "All". Types that differ only in letter case are one type, kept as first seen.
#pragma once

#include "ResultRow.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>

class TypeWords {
public:
    // The types of these rows' Type column, each row passed to AddLine in turn. A set stop flag
    // ends the collection early.
    static TypeWords Of(const ResultRows& rows, const std::atomic<bool>* stop = nullptr);

    // Passes a type that is not empty to AddWord.
    void AddLine(const QString& type);
    // Records a type of two or more characters; shorter ones are never offered.
    void AddWord(const QString& type);

    const QStringList& Keys() const { return keys_; }

private:
    QHash<QString, qsizetype> index_;  // case-folded type -> position in keys_
    QStringList keys_;
};
