/*
 * Checks AboutTexts: the version line from three numbers, and LinkUrl, which gives an address
 * typed without a scheme the configured website's scheme.
 */
#include "AboutTexts.h"
#include "varenta_config.h"

#include <gtest/gtest.h>

TEST(AboutTexts, VersionLineHasThreePlainNumbers)
{
    struct Case {
        std::int32_t major, minor, bug;
        const char* line;
    };
    // The numbers are printed as plain decimals, without padding or grouping, so a negative number
    // and the largest 32-bit value appear unchanged.
    const Case cases[] = {
        {2, 0, 11, "Version: 2.0.11"},
        {1, 5, 0, "Version: 1.5.0"},
        {-1, 10, 2147483647, "Version: -1.10.2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AboutTexts::VersionLine(c.major, c.minor, c.bug), QString::fromLatin1(c.line));
}

TEST(AboutTexts, LinksAlwaysCarryAScheme)
{
    struct Case {
        QString address;
        QUrl opened;
    };
    // The expected scheme is taken from the configured website address, so the cases hold whatever
    // that scheme is. An address that brings its own scheme keeps it.
    const QString scheme = QUrl(QStringLiteral(VARENTA_WEBSITE_URL)).scheme();
    const Case cases[] = {
        {QStringLiteral(VARENTA_WEBSITE_URL), QUrl(QStringLiteral(VARENTA_WEBSITE_URL))},
        {QStringLiteral("www.varenta.example"), QUrl(scheme + QStringLiteral("://www.varenta.example"))},
        {QStringLiteral("varenta.example/help"), QUrl(scheme + QStringLiteral("://varenta.example/help"))},
        {QStringLiteral("http://other.example/"), QUrl(QStringLiteral("http://other.example/"))},
    };
    for (const Case& c : cases) {
        const QUrl url = AboutTexts::LinkUrl(c.address);
        EXPECT_EQ(url, c.opened) << c.address.toStdString();
        EXPECT_FALSE(url.scheme().isEmpty()) << c.address.toStdString();
    }
}
