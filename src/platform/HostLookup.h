// Looks up the network address of a host name, as the connection test before a support request
// does. The look-up runs off the calling thread; while it waits, windows repaint and timers run,
// but no user input is handled.
#pragma once

#include <QString>

namespace Network {

// The name in a host written "name", "name:port", "[v6 address]" or "[v6 address]:port".
QString HostName(const QString& host);

// The first network address of the host ("name" or "name:port"; the port plays no part) as
// text, or the empty text when the name cannot be resolved. Returns when the look-up has ended.
QString LookupIPAddress(const QString& host);

}  // namespace Network
