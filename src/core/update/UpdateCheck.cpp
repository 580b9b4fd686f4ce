#include "UpdateCheck.h"

#include "Prefs.h"
#include "varenta_config.h"

#include <QDate>
#include <utility>

namespace {

const QString kLastCheck = QStringLiteral("lastupdatecheck");
constexpr qint64 kMaxDataFileSize = 64 * 1024;

UpdateUtilities::UpdateHandler& Handler()
{
    static UpdateUtilities::UpdateHandler handler;
    return handler;
}

QString& HostOverride()
{
    static QString host;
    return host;
}

}  // namespace

UpdateChecker::UpdateChecker(QObject* parent) : QObject(parent), client_(new HttpClient(this))
{
    connect(client_, &HttpClient::Finished, this, [this](const HttpResponse& response) {
        // An answer that broke off still counts as far as it came; no answer at all, or one too
        // long for a data file (TooLong), is silent.
        const bool answered = response.outcome == HttpResponse::Outcome::Completed ||
                              (response.outcome == HttpResponse::Outcome::Failed && response.status != 0);
        pending_ = false;
        if (answered)
            onPageReceived(address_, response.status, response.headers, response.body);
        emit Done();
    });
}

void UpdateChecker::CheckNow(const QString& address)
{
    address_ = address;
    pending_ = true;
    // A data file is a few hundred bytes: an answer past this is no data file, and ends there as
    // a failed check (an answer that never ends would otherwise fill the memory).
    HttpRequest request = HttpRequest::FromAddress(address);
    request.keptBody = request.bodyLimit = kMaxDataFileSize;
    client_->Get(request);
}

bool UpdateChecker::TimeToCheck(const std::optional<QDateTime>& last)
{
    if (!last)
        return true;
    constexpr int kIntervalDays = 0;
    return QDateTime::currentDateTime() >= last->addDays(kIntervalDays);
}

void UpdateChecker::onPageReceived(const QString&, int, const QByteArray&, const QByteArray& body)
{
    CheckVersion(ParseDataFile(QString::fromUtf8(body)));
}

void UpdateChecker::CheckVersion(const DataFile& data)
{
    if (!data.HasKey(QStringLiteral("version")))
        return;
    const std::int32_t remote = VersionWeight(data.Lookup(QStringLiteral("version")));
    const std::int32_t local = VersionWeight(VARENTA_VERSION_MAJOR, VARENTA_VERSION_MINOR, VARENTA_VERSION_BUG);
    if (remote <= local)
        return;
    UpdateExists(data.Lookup(QStringLiteral("download-mac")), data.Lookup(QStringLiteral("signature-mac")));
}

void UpdateChecker::UpdateExists(const QString& address, const QString& signature)
{
    if (Handler())
        Handler()(address, signature);
}

namespace UpdateUtilities {

std::unique_ptr<UpdateChecker> checker;

void Check(bool force)
{
    // The day of the last check; a stored text that is no date counts as none.
    std::optional<QDateTime> last;
    const QString stored = Prefs::Value(kLastCheck, true, QString());
    if (const QDate day = QDate::fromString(stored, Qt::ISODate); day.isValid())
        last = day.startOfDay();

    checker = std::make_unique<UpdateChecker>();
    if (!force && !UpdateChecker::TimeToCheck(last))
        return;
    checker->CheckNow(DataFileAddress());
    Prefs::SetValue(kLastCheck, true, QDate::currentDate().toString(Qt::ISODate));
}

UpdateHandler SetUpdateHandler(UpdateHandler handler)
{
    return std::exchange(Handler(), std::move(handler));
}

QString DataFileAddress()
{
    const QString host = HostOverride().isEmpty() ? QStringLiteral(VARENTA_UPDATE_HOST) : HostOverride();
    return QStringLiteral("http://") + host + QStringLiteral("/updates/VRNTA.txt");
}

void SetUpdateHost(const QString& host)
{
    HostOverride() = host;
}

}  // namespace UpdateUtilities
