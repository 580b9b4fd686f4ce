#include "PackageDownload.h"

#include "PackageSignature.h"
#include "TextRules.h"

#include <algorithm>

namespace PackageDownload {

QString FileName(const QString& address)
{
    const QString name = address.section(QLatin1Char('/'), -1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

std::int32_t Progress(qint64 received, qint64 announced)
{
    if (announced <= 0)
        return 0;
    return std::min(ToInt32(static_cast<double>(received) / static_cast<double>(announced) * 100.0), 100);
}

bool Accepts(const HttpResponse& response, const QString& file, const QString& signature)
{
    if (response.status != 200)
        return false;
    if (response.announced >= 0 && response.received != response.announced)
        return false;
    return PackageSignature::Verify(file, signature);
}

}  // namespace PackageDownload
