/*
 * Stores the update file's pairs under case-folded keys, so lookups ignore letter case, and parses
 * the server's text body into that map. ParseDataFile walks the body once through string views,
 * handing each line's key and value to SetValue, where a repeated key replaces the earlier value.
 * VersionWeight reads each dotted field with Val, so "2.1beta.3" weighs 2000 + 100 + 3 = 2103.
 */
#include "DataFile.h"

#include "TextRules.h"

#include <QStringList>

void DataFile::SetValue(const QString& key, const QString& value)
{
    values_.insert(key.toCaseFolded(), value);
}

bool DataFile::HasKey(const QString& key) const
{
    return values_.contains(key.toCaseFolded());
}

QString DataFile::Lookup(const QString& key, const QString& defaultValue) const
{
    return values_.value(key.toCaseFolded(), defaultValue);
}

DataFile ParseDataFile(const QString& body)
{
    DataFile data;
    // One pass over views of the body: the answer may be large, and it is read on the
    // user-interface thread.
    const QStringView text(body);
    for (qsizetype start = 0;;) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QStringView line = text.sliced(start, end - start);
        const qsizetype equals = line.indexOf(u'=');
        // A blank line, including the one after a final line break, stores an empty key with an
        // empty value.
        if (equals < 0)
            data.SetValue(line.trimmed().toString(), QString());
        else
            data.SetValue(line.first(equals).trimmed().toString(), line.sliced(equals + 1).trimmed().toString());
        if (end == text.size())
            return data;
        // "a\r\nb" ends its first line at 1 and skips both characters to start "b" at 3; a lone CR
        // or LF skips one, so "\n\r" counts as two breaks.
        start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
}

double Val(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    // The longest prefix of the form [sign] digits [. digits] [e [sign] digits], ASCII digits only.
    QString number;
    auto isDigit = [&](qsizetype at) { return at < text.size() && text[at] >= u'0' && text[at] <= u'9'; };
    auto take = [&] { number.append(text[i++]); };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        take();
    bool digits = false;
    while (isDigit(i)) {
        take();
        digits = true;
    }
    if (i < text.size() && text[i] == u'.') {
        take();
        while (isDigit(i)) {
            take();
            digits = true;
        }
    }
    // A lone sign or "." has no digits and gives 0, while ".5" gives 0.5.
    if (!digits)
        return 0.0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype at = i + 1;
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
            ++at;
        // The exponent is taken only when a digit follows it, so "12e" and "12e+x" read as 12.
        if (isDigit(at)) {
            while (i < at)
                take();
            while (isDigit(i))
                take();
        }
    }
    // QString reads numbers in the C locale whatever the user's locale says.
    return number.toDouble();
}

std::int32_t VersionWeight(const QString& version)
{
    const QStringList fields = version.split(QLatin1Char('.'));
    auto field = [&](int n) { return n < fields.size() ? Val(fields[n]) : 0.0; };
    // "1.10.0" gives 1000 + 1000 + 0 = 2000; a missing field counts 0.
    return ToInt32(field(0) * 1000.0 + field(1) * 100.0 + field(2));
}

std::int32_t VersionWeight(std::int32_t major, std::int32_t minor, std::int32_t fix)
{
    return major * 1000 + minor * 100 + fix;
}
