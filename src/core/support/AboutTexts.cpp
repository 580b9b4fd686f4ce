/*
 * Builds the fixed texts of the About window and turns a displayed web address into a URL that a
 * browser can open.
 */
#include "AboutTexts.h"

#include "varenta_config.h"

namespace AboutTexts {

QString Title(const QString& osName)
{
    return QStringLiteral("About: Varenta - ") + osName;
}

QString ProductName()
{
    return QStringLiteral("Varenta");
}

QString VersionLine(std::int32_t major, std::int32_t minor, std::int32_t bug)
{
    // Each number goes through arg in decimal, so VersionLine(2, 10, 0) gives "Version: 2.10.0".
    return QStringLiteral("Version: %1.%2.%3").arg(major).arg(minor).arg(bug);
}

QString BuildDateLine()
{
    return QStringLiteral("Build Date: 2008-06-24");
}

QString RightsNotice()
{
    return QStringLiteral("Copyright (C) Varenta");
}

QString WebsiteAddress()
{
    return QStringLiteral(VARENTA_WEBSITE_URL);
}

QString ShortWebsiteAddress()
{
    return QStringLiteral(VARENTA_WEBSITE_SHORT_URL);
}

QUrl LinkUrl(const QString& address)
{
    // An address that already names a scheme is used as written.
    if (address.contains(QStringLiteral("://")))
        return QUrl(address);
    QString scheme = QUrl(WebsiteAddress()).scheme();
    if (scheme.isEmpty())
        scheme = QStringLiteral("https");
    return QUrl(scheme + QStringLiteral("://") + address);
}

}  // namespace AboutTexts
