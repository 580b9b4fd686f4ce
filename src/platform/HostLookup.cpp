#include "HostLookup.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <memory>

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
    const QByteArray name = HostName(host).toUtf8();
    if (name.isEmpty() || name.contains('\0'))
        return {};

    // getaddrinfo can take seconds when the name service is slow or unreachable: it runs on a
    // thread of its own while this one goes on painting.
    QString address;
    std::unique_ptr<QThread> worker(QThread::create([&address, name] { address = Resolve(name); }));
    if (!QCoreApplication::instance()) {
        worker->start();
        worker->wait();
        return address;
    }
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    return address;
}

}  // namespace Network
