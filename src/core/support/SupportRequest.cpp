#include "SupportRequest.h"

#include "HostLookup.h"
#include "varenta_config.h"

#include <QRegularExpression>

namespace SupportRequest {

bool ContainsEmailAddress(const QString& text)
{
    // Default options: letter case counts, and the address may stand anywhere in the text.
    static const QRegularExpression pattern(QStringLiteral(
        R"([a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)"));
    return pattern.match(text).hasMatch();
}

FormData Form(const SupportFields& fields, const QString& details)
{
    return {
        {QStringLiteral("process"), QStringLiteral("1")},
        {QStringLiteral("subject"), QStringLiteral("VRNTA Topic - ") + fields.type},
        {QStringLiteral("message"), fields.details + QStringLiteral("\r\r") + details},
        {QStringLiteral("appname"), QStringLiteral("VRNTA")},
        {QStringLiteral("name"), fields.name},
        {QStringLiteral("email"), fields.email},
    };
}

HttpRequest Request(const QString& host, const FormData& form)
{
    HttpRequest request;
    request.host = host;
    request.target = "/support.php?" + EncodeFormData(form);
    // Only the status counts; a little of the body is kept to tell why a request failed, and
    // the answer is judged once the announced body, or 64 KiB of it, has come.
    request.keptBody = 4 * 1024;
    request.bodyLimit = 64 * 1024;
    request.endAtAnnouncedLength = true;
    return request;
}

std::optional<QString> Unsendable(const QString& host, const SupportFields& fields, const QString& block)
{
    const std::pair<const QString*, const char*> named[] = {
        {&fields.email, "The e-mail address holds"}, {&fields.name, "The name holds"},
        {&fields.details, "The details hold"}};
    for (const auto& [text, subject] : named)
        if (text->contains(QChar(0)))
            return QStringLiteral("%1 an invisible NUL character (code 0), which a request cannot carry. Please "
                                  "remove it and send again.")
                .arg(QLatin1String(subject));

    const qsizetype longest = HttpClient::MaxTargetSize(host);
    if (Request(host, Form(fields, block)).target.size() <= longest)
        return std::nullopt;
    SupportFields withoutDetails = fields;
    withoutDetails.details.clear();
    const qsizetype room = longest - Request(host, Form(withoutDetails, block)).target.size();
    if (room < 0)
        return QStringLiteral("The e-mail address and the name are too long to send. Please shorten them and send "
                              "again.");
    const QByteArray encoded = EncodeFormText(fields.details);
    return QStringLiteral("The details are too long to send: at most %1 of their %2 characters fit in one request. "
                          "Please shorten them and send again.")
        .arg(EncodedCharacters(encoded, room))
        .arg(EncodedCharacters(encoded, encoded.size()));
}

}  // namespace SupportRequest

namespace {

bool Is2xx(int status)
{
    return status >= 200 && status < 300;
}

// The server has the request once it answers 2xx with all the body it announced, or once its 2xx
// status line has come and the rest of the answer goes on past what the client reads of it, or
// past the client's patience.
bool Taken(const HttpResponse& response)
{
    const bool cutOff =
        response.outcome == HttpResponse::Outcome::TooLong || response.outcome == HttpResponse::Outcome::TimedOut;
    return response.Succeeded() || (cutOff && Is2xx(response.status));
}

QString FailureReason(const HttpResponse& response)
{
    if (response.outcome == HttpResponse::Outcome::Completed || response.outcome == HttpResponse::Outcome::TooLong) {
        if (Is2xx(response.status))
            return QStringLiteral("The server's answer ended before all of it came");
        return QStringLiteral("The server answered with status %1").arg(response.status);
    }
    if (!response.error.isEmpty())
        return response.error;
    switch (response.outcome) {
    case HttpResponse::Outcome::ConnectFailed:
        return QStringLiteral("The server could not be reached");
    case HttpResponse::Outcome::TimedOut:
        return QStringLiteral("The server did not answer in time");
    default:
        return QStringLiteral("The connection to the server failed");
    }
}

}  // namespace

SupportSender::SupportSender()
    : supportHost(QStringLiteral(VARENTA_SUPPORT_HOST)),
      connectionTestHost(QStringLiteral(VARENTA_CONNECTION_TEST_HOST)),
      lookUp(Network::LookupIPAddress),
      get(HttpClient::GetAndWait)
{
}

std::optional<QString> SupportSender::Check(const QString& email) const
{
    if (!SupportRequest::ContainsEmailAddress(email))
        return email + QStringLiteral(" not valid email");
    if (lookUp(connectionTestHost).isEmpty())
        return SupportRequest::kNoConnection.toString();
    return std::nullopt;
}

SupportSender::Result SupportSender::Send(const SupportFields& fields, const QString& details) const
{
    // Everything the user typed stays in the window, so the request can be sent again.
    const auto notSent = [](QString reason) -> Result {
        if (!reason.endsWith(u'.'))
            reason += u'.';
        return {false, QStringLiteral("The support request could not be sent.\n\n") + reason};
    };
    if (const std::optional<QString> reason = SupportRequest::Unsendable(supportHost, fields, details))
        return notSent(*reason);
    HttpRequest request = SupportRequest::Request(supportHost, SupportRequest::Form(fields, details));
    request.timeLimit = timeLimit;
    const HttpResponse response = get(request, timeout);
    if (Taken(response))
        return {true, SupportRequest::kSent.toString()};
    // The application is quitting: nobody is left to tell.
    if (response.outcome == HttpResponse::Outcome::Aborted)
        return {false, QString()};
    return notSent(FailureReason(response));
}
