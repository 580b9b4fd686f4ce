#include "FormEncoding.h"

#include <array>

namespace {

// The characters that are escaped. None of them is a byte of a multi-byte UTF-8 sequence, and no
// escape holds a character that is escaped, so one pass over the UTF-8 bytes gives the same
// result as replacing them one character after another, "%" first and blanks last.
constexpr std::array<bool, 128> EscapedCharacters()
{
    std::array<bool, 128> escaped {};
    for (const char c : {'%', '&', '=', ',', '/', '\\', ']', '[', '{', '}', '`', '~', '-', '_', '(', ')', '*', '^',
                         '$', '#', '!', '+', ';', '<', '>', '\r', '\n'})
        escaped[static_cast<unsigned char>(c)] = true;
    return escaped;
}

constexpr std::array<bool, 128> kEscaped = EscapedCharacters();

}  // namespace

QByteArray EncodeFormText(const QString& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray encoded;
    encoded.reserve(bytes.size() + bytes.size() / 4);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kEscaped.size() && kEscaped[byte]) {
            encoded.append('%');
            encoded.append(kHex[byte >> 4]);
            encoded.append(kHex[byte & 0xF]);
        } else if (c == ' ') {
            encoded.append('+');
        } else {
            encoded.append(c);
        }
    }
    return encoded;
}

QByteArray EncodeFormData(const FormData& form)
{
    QByteArray encoded;
    for (const auto& [key, value] : form) {
        // Every pair gives at least "=", so only the first one finds the text empty.
        if (!encoded.isEmpty())
            encoded.append('&');
        encoded.append(EncodeFormText(key));
        encoded.append('=');
        encoded.append(EncodeFormText(value));
    }
    return encoded;
}

qsizetype EncodedCharacters(const QByteArray& encoded, qsizetype bytes)
{
    qsizetype characters = 0;
    for (qsizetype at = 0; at < encoded.size(); ++characters) {
        const auto lead = static_cast<unsigned char>(encoded[at]);
        const qsizetype length = lead == '%' ? 3 : lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        at += length;
        if (at > bytes)
            break;
    }
    return characters;
}
