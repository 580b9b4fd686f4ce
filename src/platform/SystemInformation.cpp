#include "SystemInformation.h"

#include <QSysInfo>

namespace SystemInformation {

QString OSName()
{
    return QSysInfo::prettyProductName();
}

}  // namespace SystemInformation
