// The form encoding of the support request's query: key=value pairs in the order they were set,
// joined by "&". The support server reads exactly this form, so it must not change.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

using FormData = QList<std::pair<QString, QString>>;

// One text, encoded: each of % & = , / \ ] [ { } ` ~ - _ ( ) * ^ $ # ! + ; < > CR LF becomes "%"
// and its code in two upper-case hex digits, then each blank becomes "+". Every other
// character passes unchanged; characters outside ASCII go out as their UTF-8 bytes.
QByteArray EncodeFormText(const QString& text);

// "key=value&key=value..." in the order of the pairs; the empty text for no pairs.
QByteArray EncodeFormData(const FormData& form);

// How many characters of a text encoded by EncodeFormText lie whole within its first `bytes`
// bytes: an escape takes three, a character outside ASCII its two to four UTF-8 bytes.
qsizetype EncodedCharacters(const QByteArray& encoded, qsizetype bytes);
