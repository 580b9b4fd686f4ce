// Encodes arbitrary texts as the support request's form and reads the query back the way the
// support server does: every pair must come back whole, byte for byte, in its place. Counts the
// characters whose encoding fits in half of it, as the message for details too long does.
// The input's texts are separated by NUL bytes; each two make a key and its value.
#include "FormEncoding.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;  // lower case is not what the encoder writes
}

// "+" is a blank and "%" with two upper-case hex digits a byte; nothing else may follow "%".
std::optional<QByteArray> Decode(const QByteArray& text)
{
    QByteArray decoded;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded.append(' ');
        } else if (text[i] == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            decoded.append(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            decoded.append(text[i]);
        }
    }
    return decoded;
}

void Fail(const char* what, const QByteArray& query)
{
    std::fprintf(stderr, "%s in \"%s\"\n", what, query.constData());
    std::abort();
}

// The characters counted within so many bytes are exactly those whose encoding fits there.
void CheckCount(const QString& text)
{
    const QByteArray encoded = EncodeFormText(text);
    const QList<uint> characters = text.toUcs4();
    if (EncodedCharacters(encoded, encoded.size()) != characters.size())
        Fail("not every character is counted", encoded);
    const qsizetype half = encoded.size() / 2;
    const qsizetype fit = EncodedCharacters(encoded, half);
    const auto encodedSize = [&](qsizetype count) {
        return EncodeFormText(QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), count))
            .size();
    };
    if (encodedSize(fit) > half || (fit < characters.size() && encodedSize(fit + 1) <= half))
        Fail("the characters counted within half do not fit it exactly", encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArray> texts =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\0');
    FormData form;
    for (qsizetype i = 0; i < texts.size(); i += 2)
        form.append({QString::fromUtf8(texts[i]), i + 1 < texts.size() ? QString::fromUtf8(texts[i + 1]) : QString()});

    const QByteArray query = EncodeFormData(form);
    const QList<QByteArray> pairs = query.split('&');
    if (pairs.size() != form.size())
        Fail("the pairs do not split apart at \"&\"", query);
    for (qsizetype i = 0; i < form.size(); ++i) {
        const QList<QByteArray> sides = pairs[i].split('=');
        if (sides.size() != 2)
            Fail("a pair does not split in two at \"=\"", query);
        if (Decode(sides[0]) != form[i].first.toUtf8() || Decode(sides[1]) != form[i].second.toUtf8())
            Fail("a pair does not read back as it was", query);
        CheckCount(form[i].second);
    }
    return 0;
}
