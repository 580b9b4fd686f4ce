#include "TypeWords.h"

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
