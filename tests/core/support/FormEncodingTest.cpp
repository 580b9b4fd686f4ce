/*
 * Checks the form encoding. EncodeFormText turns each blank into "+", escapes a fixed set of ASCII
 * signs as %XX, and passes letters, digits, some signs and non-ASCII UTF-8 bytes as they are.
 * EncodeFormData joins key=value pairs with "&" in the order given, and EncodedCharacters counts
 * the whole characters that fit in so many encoded bytes.
 */
#include "FormEncoding.h"

#include <gtest/gtest.h>

TEST(EncodeFormText, EscapesAsTheServerReadsIt)
{
    struct Case {
        const char* what;
        const char* text;  // UTF-8
        const char* encoded;
    };
    // A typed "%2B" becomes "%252B": only the percent sign is escaped, and nothing is decoded
    // first. Tab, quote marks and "|" are not escaped.
    const Case cases[] = {
        {"the process value", "1", "1"},
        {"a subject with a type", "VRNTA Topic - Crash/Freeze", "VRNTA+Topic+%2D+Crash%2FFreeze"},
        {"the N/A type", "VRNTA Topic - N/A", "VRNTA+Topic+%2D+N%2FA"},
        {"percent, plus, equals and blanks", "50% + 1 = 2", "50%25+%2B+1+%3D+2"},
        {"details, CR CR, then the block", "It hangs.\r\rApp Name:Varenta\r", "It+hangs.%0D%0DApp+Name:Varenta%0D"},
        {"every escaped character in order", "%&=,/\\][{}`~-_()*^$#!+;<>\r\n",
         "%25%26%3D%2C%2F%5C%5D%5B%7B%7D%60%7E%2D%5F%28%29%2A%5E%24%23%21%2B%3B%3C%3E%0D%0A"},
        {"an escape typed by the user is escaped once", "%2B", "%252B"},
        {"blanks, each one", "  a  b ", "++a++b+"},
        {"what passes unchanged", "azAZ09.:?@|'\"\t", "azAZ09.:?@|'\"\t"},
        {"non-ASCII goes out as its UTF-8 bytes", "Zoë € 😀", "Zo\xC3\xAB+\xE2\x82\xAC+\xF0\x9F\x98\x80"},
        {"an e-mail address", "jo.smith@example.com", "jo.smith@example.com"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeFormText(QString::fromUtf8(c.text)), QByteArray(c.encoded)) << c.what;
}

TEST(EncodeFormData, JoinsPairsInTheOrderSet)
{
    struct Case {
        const char* what;
        FormData form;
        const char* encoded;
    };
    // Keys are encoded like values. Empty pairs still give "=" and are joined with "&", so three
    // empty-ish pairs give "=&=&k=".
    const Case cases[] = {
        {"no pairs", {}, ""},
        {"one pair", {{"process", "1"}}, "process=1"},
        {"order as set, not sorted", {{"z", "1"}, {"a", "2"}, {"m", "3"}}, "z=1&a=2&m=3"},
        {"keys are encoded too", {{"a b", "c&d=e"}}, "a+b=c%26d%3De"},
        {"empty keys and values", {{"", ""}, {"", ""}, {"k", ""}}, "=&=&k="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeFormData(c.form), QByteArray(c.encoded)) << c.what;
}

TEST(EncodedCharacters, CountsWholeCharactersWithinSoManyBytes)
{
    struct Case {
        const char* what;
        const char* text;  // UTF-8
        qsizetype bytes;
        qsizetype characters;
    };
    // "a<b" encodes to "a%3Cb". Three bytes hold "a" and only two bytes of "%3C", so one character
    // fits. "a\nb" in 4 bytes gives 2, because "\n" is "%0A".
    const Case cases[] = {
        {"plain ASCII", "abc", 2, 2},
        {"a blank is one byte", "a b", 2, 2},
        {"an escape is three bytes", "a<b", 3, 1},
        {"a line end is an escape", "a\nb", 4, 2},
        {"two bytes outside ASCII", "\xC3\xAB\xC3\xAB", 3, 1},
        {"four bytes, one character", "\xF0\x9F\x98\x80x", 4, 1},
        {"all of them", "Zo\xC3\xAB <\xF0\x9F\x98\x80>", 100, 7},
        {"none", "abc", 0, 0},
    };
    for (const Case& c : cases) {
        const QByteArray encoded = EncodeFormText(QString::fromUtf8(c.text));
        EXPECT_EQ(EncodedCharacters(encoded, c.bytes), c.characters) << c.what;
    }
}
