// The update check made once at start-up: when a check is due it fetches the update data file
// from the update server, and when that names a release newer than this one it reports the
// package's address and signature to the handler the user interface installed (which opens the
// Software Update window). Every failure is silent. The request runs off the user-interface
// thread; its answer arrives through the event loop.
#pragma once

#include "DataFile.h"
#include "HttpClient.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(QObject* parent = nullptr);

    // Starts the GET of the address and returns at once.
    void CheckNow(const QString& address);
    // True when a check is due: no day of a last check, or that day is not after now.
    static bool TimeToCheck(const std::optional<QDateTime>& last);

    // The answer: only its body counts; an error page is read like any data file.
    void onPageReceived(const QString& address, int status, const QByteArray& headers, const QByteArray& body);
    // Reports the package when the data file names a strictly newer release.
    void CheckVersion(const DataFile& data);
    void UpdateExists(const QString& address, const QString& signature);

    // From CheckNow until its answer, or the failure to get one, has been handled.
    bool IsPending() const { return pending_; }

signals:
    // The request has ended and its answer, if any, has been handled.
    void Done();

private:
    HttpClient* client_;
    QString address_;
    bool pending_ = false;
};

namespace UpdateUtilities {

// The checker of the last check; holding it keeps its request alive. Released at shut-down,
// which ends a request still pending.
extern std::unique_ptr<UpdateChecker> checker;

// Checks for a newer release when a check is due (always when force is set), and stores today
// as the day of the last check as soon as the request has started. Returns at once. Throws
// NilObjectException when the settings store cannot be read.
void Check(bool force);

// Receives the package address and its signature (base64; empty when the data file has none)
// when a newer release exists.
using UpdateHandler = std::function<void(const QString& address, const QString& signature)>;
// Installs the handler and returns the one it replaces.
UpdateHandler SetUpdateHandler(UpdateHandler handler);

// "http://<update host>/updates/VRNTA.txt"; the host is the build setting unless replaced.
QString DataFileAddress();
// Replaces the update host ("name" or "name:port") for this run; empty restores the build setting.
void SetUpdateHost(const QString& host);

}  // namespace UpdateUtilities
