// The update data file that the update server publishes: lines of "key = value", read into a
// map whose keys compare by the program's text rule. Also the weight that orders two versions.
#pragma once

#include <QHash>
#include <QString>
#include <cstdint>

class DataFile {
public:
    // Replaces an earlier value of the key.
    void SetValue(const QString& key, const QString& value);
    bool HasKey(const QString& key) const;
    // The key's value, or the default when the key is absent.
    QString Lookup(const QString& key, const QString& defaultValue = {}) const;
    qsizetype Count() const { return values_.size(); }

private:
    QHash<QString, QString> values_;  // case-folded key -> value
};

// Splits the body into lines (CR LF, CR or LF); each line's key is the text before its first "="
// and its value everything after it, both trimmed. A line without "=" is a key with an empty
// value; when a key occurs on several lines, the last counts.
DataFile ParseDataFile(const QString& body);

// The number at the start of a text (after blanks): sign, digits, fraction and exponent; 0 when
// the text does not begin with a number.
double Val(QStringView text);

// A version "major.minor.fix" weighs major x 1000 + minor x 100 + fix; missing or non-numeric
// fields count 0 and a fourth field is ignored. The weights overlap on purpose: 1.10.0 weighs as
// much as 2.0.0, and the program has always compared versions so.
std::int32_t VersionWeight(const QString& version);
std::int32_t VersionWeight(std::int32_t major, std::int32_t minor, std::int32_t fix);
