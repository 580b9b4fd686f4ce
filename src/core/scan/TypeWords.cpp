#include "TypeWords.h"

TypeWords TypeWords::Of(const ResultRows& rows, const std::atomic<bool>* stop)
{
    TypeWords words;
    const QString* previous = nullptr;
    for (const ResultRow& row : rows) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        // Rows of one folder mostly share their type: a repeat adds nothing, so skip it cheaply.
        if (!previous || row.filetype != *previous)
            words.AddLine(row.filetype);
        previous = &row.filetype;
    }
    return words;
}

void TypeWords::AddLine(const QString& type)
{
    if (!type.isEmpty())
        AddWord(type);
}

void TypeWords::AddWord(const QString& type)
{
    if (type.size() <= 1)
        return;
    // Folding the key is the hash form of TextEquals: equal keys are equal texts.
    const QString key = type.toCaseFolded();
    if (!index_.contains(key)) {
        index_.insert(key, keys_.size());
        keys_.append(type);
    }
}
