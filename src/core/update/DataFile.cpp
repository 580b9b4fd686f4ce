#include "DataFile.h"

#include "TextRules.h"

#include <QRegularExpression>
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
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : body.split(lineEnd)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            data.SetValue(line.trimmed(), QString());
        else
            data.SetValue(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return data;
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
    if (!digits)
        return 0.0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype at = i + 1;
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
            ++at;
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
    return ToInt32(field(0) * 1000.0 + field(1) * 100.0 + field(2));
}

std::int32_t VersionWeight(std::int32_t major, std::int32_t minor, std::int32_t fix)
{
    return major * 1000 + minor * 100 + fix;
}
