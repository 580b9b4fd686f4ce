#include "AppPaths.h"

#include <QCoreApplication>

namespace AppPaths {

namespace {
QString& Override()
{
    static QString folder;
    return folder;
}
}  // namespace

QString ApplicationFolder()
{
    return Override().isEmpty() ? QCoreApplication::applicationDirPath() : Override();
}

void SetApplicationFolder(const QString& folder)
{
    Override() = folder;
}

}  // namespace AppPaths
