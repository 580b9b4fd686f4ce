// Looks up the network address of a host name, as the connection test before a support request
// does. The look-up runs off the calling thread; while it waits, windows repaint and timers run,
// but no user input is handled.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace Network {

// The name in a host written "name", "name:port", "[v6 address]" or "[v6 address]:port".
QString HostName(const QString& host);

// The first network address of the host ("name" or "name:port"; the port plays no part) as
// text, or the empty text when the name cannot be resolved. Returns when the look-up has ended,
// or at once, with the empty text, when the application quits meanwhile.
QString LookupIPAddress(const QString& host);
// The same with the name service given: it takes a name and answers with its address, or with the
// empty text. Tests pass one of their own.
QString LookupIPAddressUsing(const QString& host, const std::function<QString(const QByteArray& name)>& resolve);

}  // namespace Network
