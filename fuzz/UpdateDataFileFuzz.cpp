// Reads arbitrary bytes as the update server's data file, as the update check does, and weighs
// the version found in it and the whole text as a version.
#include "DataFile.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, qPrintable(text));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const DataFile file = ParseDataFile(body);
    // Every body has at least one line, so at least one key.
    if (file.Count() < 1)
        Fail("no key in", body);
    const QString version = file.Lookup(QStringLiteral("version"));
    if (file.HasKey(QStringLiteral("VERSION")) != file.HasKey(QStringLiteral("version")))
        Fail("letter case changed a key's lookup in", body);
    VersionWeight(version);
    VersionWeight(body);

    // A version written from three small numbers weighs what the numbers weigh.
    if (size >= 3) {
        const int major = data[0], minor = data[1], fix = data[2];
        const QString written = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(fix);
        if (VersionWeight(written) != VersionWeight(major, minor, fix))
            Fail("the weight differs from its numbers' for", written);
    }
    return 0;
}
