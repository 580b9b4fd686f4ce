// Sending a support request: the e-mail test, the connection test, the form and the request to
// the support server. The look-up and the transfer are passed in, so that tests run the whole
// sequence against fakes or a server of their own.
#pragma once

#include "FormEncoding.h"
#include "HttpClient.h"

#include <QString>
#include <QStringView>
#include <chrono>
#include <functional>
#include <optional>

// What the user filled in.
struct SupportFields {
    QString email;
    QString name;
    QString type;     // the request type's menu text, "N/A" for none
    QString details;
};

namespace SupportRequest {

inline constexpr QStringView kSent = u"Support Ticket Sent!";
inline constexpr QStringView kNoConnection =
    u"No internet connection. Please establish an internet connection and resubmit the form. Thank you.";

// True when an e-mail address appears anywhere in the text. Letter case counts: the address
// must be written in lower case.
bool ContainsEmailAddress(const QString& text);

// The six pairs of the support form, in the order the server expects them: process, subject,
// message (details, CR, CR, the block), appname, name, email. The texts go as typed.
FormData Form(const SupportFields& fields, const QString& details);

// GET /support.php?<encoded form> on the given host ("name" or "name:port").
HttpRequest Request(const QString& host, const FormData& form);

// Why the request cannot go out to the host as typed, in words for the user: a field holds a NUL
// character, or the details are too long for one request (how many of their characters fit).
// Nothing when it can go.
std::optional<QString> Unsendable(const QString& host, const SupportFields& fields, const QString& block);

}  // namespace SupportRequest

class SupportSender {
public:
    struct Result {
        bool sent = false;
        QString message;  // what to tell the user; empty when the application is quitting
    };

    using LookUp = std::function<QString(const QString& host)>;
    using Get = std::function<HttpResponse(const HttpRequest& request, std::chrono::milliseconds progressTimeout)>;

    SupportSender();

    QString supportHost;         // takes the request; the build's setting unless changed
    QString connectionTestHost;  // looked up to see that the internet can be reached
    std::chrono::milliseconds timeout {std::chrono::seconds(30)};    // without any progress
    std::chrono::milliseconds timeLimit {std::chrono::seconds(60)};  // for the whole request
    LookUp lookUp;  // the address of a host, or the empty text
    Get get;        // one request, waited for

    // The tests made before anything is sent: the message that stops the send, or nothing when
    // the request may go.
    std::optional<QString> Check(const QString& email) const;

    // Sends the request once and says how it went: only a 2xx answer counts as sent, judged once
    // the body it announced, or 64 KiB of it, has come. Once a 2xx status line has come, an
    // answer that then stalls, floods or runs past the time limit counts as sent too: the server
    // has the request.
    Result Send(const SupportFields& fields, const QString& details) const;
};
