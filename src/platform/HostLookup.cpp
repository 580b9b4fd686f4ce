#include "HostLookup.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>
#include <thread>

namespace Network {

namespace {

QString Resolve(const QByteArray& name)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return {};
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);

    char text[INET6_ADDRSTRLEN] = {};
    const void* address = nullptr;
    if (found->ai_family == AF_INET)
        address = &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    else if (found->ai_family == AF_INET6)
        address = &reinterpret_cast<const sockaddr_in6*>(found->ai_addr)->sin6_addr;
    if (!address || !inet_ntop(found->ai_family, address, text, sizeof text))
        return {};
    return QString::fromLatin1(text);
}

}  // namespace

QString HostName(const QString& host)
{
    if (host.startsWith(u'[')) {
        const qsizetype end = host.indexOf(u']');
        return end < 0 ? QString() : host.mid(1, end - 1);
    }
    // A bare IPv6 address holds several colons and no port.
    if (host.count(u':') == 1)
        return host.left(host.indexOf(u':'));
    return host;
}

QString LookupIPAddress(const QString& host)
{
    return LookupIPAddressUsing(host, Resolve);
}

QString LookupIPAddressUsing(const QString& host, const std::function<QString(const QByteArray& name)>& resolve)
{
    const QByteArray name = HostName(host).toUtf8();
    if (name.isEmpty() || name.contains('\0'))
        return {};

    if (!QCoreApplication::instance())
        return resolve(name);

    // getaddrinfo can take seconds when the name service is slow or unreachable, and nothing can
    // stop it: it runs on a thread of its own while this one goes on painting. When the wait ends
    // early (the application quits), nobody waits for the thread: it owns what it shares with
    // this one and ends on its own.
    struct Shared {
        std::mutex mutex;
        QEventLoop* waiting = nullptr;  // set while this thread waits for the answer
        QString address;
    };
    const auto shared = std::make_shared<Shared>();
    QEventLoop loop;
    shared->waiting = &loop;
    std::thread([shared, name, resolve] {
        QString address = resolve(name);
        const std::lock_guard lock(shared->mutex);
        shared->address = std::move(address);
        if (shared->waiting)
            QMetaObject::invokeMethod(shared->waiting, &QEventLoop::quit, Qt::QueuedConnection);
    }).detach();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    const std::lock_guard lock(shared->mutex);
    shared->waiting = nullptr;
    return shared->address;
}

}  // namespace Network
