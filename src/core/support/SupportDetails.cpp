/*
 * Formats the seven-line block of facts about the computer for a support request, reading each
 * value from the SystemInformationSource and turning byte counts into whole megabytes.
 */
#include "SupportDetails.h"

#include "SystemInformation.h"

#include <cmath>

QString MegabytesText(double bytes)
{
    // 3670016 bytes is 3.5 MB, which llround gives as 4; an infinite or NaN count shows as 0.
    const double megabytes = bytes / 1024 / 1024;
    return QString::number(std::isfinite(megabytes) ? std::llround(megabytes) : 0);
}

QString BuildSupportDetails(const SystemInformationSource& system, int majorVersion, int minorVersion)
{
    const QString lines[] = {
        QStringLiteral("App Name:Varenta"),
        QStringLiteral("Version: %1.%2").arg(majorVersion).arg(minorVersion),
        QStringLiteral("OS Version: ") + system.OSVersionString(),
        QStringLiteral("Total RAM: ") + MegabytesText(system.LogicalRAM()) + QStringLiteral(" MB"),
        QStringLiteral("Available RAM: ") + MegabytesText(system.AvailableRAM()) + QStringLiteral(" MB"),
        QStringLiteral("Computer Number: ") + system.SerialNumber(),
        QStringLiteral("User Name: ") + system.Username(),
    };
    QString block;
    for (const QString& line : lines)
        block += line + u'\r';
    return block;
}
