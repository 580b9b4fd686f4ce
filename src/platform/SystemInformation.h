// Facts about the computer the program runs on.
#pragma once

#include <QString>

namespace SystemInformation {

// The operating system's name, as people know it ("Debian GNU/Linux 12 (bookworm)").
QString OSName();

}  // namespace SystemInformation
