// The texts of the About window, and the maker's web addresses it links to.
#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>

namespace AboutTexts {

// "About: Varenta - " and the operating system's name.
QString Title(const QString& osName);
QString ProductName();
// "Version: " and the three numbers joined by ".", each in plain decimal digits.
QString VersionLine(std::int32_t major, std::int32_t minor, std::int32_t bug);
// The build date line, the same whatever the day of the build.
QString BuildDateLine();
// The notice of rights, naming the maker.
QString RightsNotice();

// The maker's web site in full, as the window shows it and as Help > Visit Website opens it.
QString WebsiteAddress();
// A shorter form of the same address, which a click on the displayed address opens.
QString ShortWebsiteAddress();

// The address as a URL that a browser can open: an address written without a scheme takes the
// scheme of the full web-site address.
QUrl LinkUrl(const QString& address);

}  // namespace AboutTexts
