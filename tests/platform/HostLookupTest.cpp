#include "HostLookup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

TEST(HostName, DropsThePort)
{
    struct Case {
        const char* host;
        const char* name;
    };
    const Case cases[] = {
        {"www.example.com", "www.example.com"},
        {"www.example.com:8080", "www.example.com"},
        {"127.0.0.1:5", "127.0.0.1"},
        {"::1", "::1"},
        {"[::1]", "::1"},
        {"[::1]:80", "::1"},
        {"[::1", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Network::HostName(QString::fromLatin1(c.host)), QString::fromLatin1(c.name)) << c.host;
}

// Only names that resolve without asking a name server: no test reaches beyond this computer.
TEST(LookupIPAddress, GivesTheAddressOrTheEmptyText)
{
    EXPECT_EQ(Network::LookupIPAddress(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Network::LookupIPAddress(QStringLiteral("127.0.0.1:8080")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Network::LookupIPAddress(QStringLiteral("[::1]:80")), QStringLiteral("::1"));
    const QString localhost = Network::LookupIPAddress(QStringLiteral("localhost"));
    EXPECT_TRUE(localhost == QStringLiteral("127.0.0.1") || localhost == QStringLiteral("::1"))
        << localhost.toStdString();
    EXPECT_EQ(Network::LookupIPAddress(QString()), QString());
    EXPECT_EQ(Network::LookupIPAddress(QStringLiteral(":80")), QString());
    EXPECT_EQ(Network::LookupIPAddress(QStringLiteral("[::1")), QString());
}

// Quitting while the name service takes its time ends the wait at once: a look-up cannot be
// stopped, but nobody waits for it.
TEST(LookupIPAddress, EndsAtOnceWhenTheApplicationQuits)
{
    const auto release = std::make_shared<std::atomic<bool>>(false);
    // A name service that answers only once the test lets it, or after a few seconds at most.
    const auto slow = [release](const QByteArray&) {
        QElapsedTimer waited;
        waited.start();
        while (!*release && waited.elapsed() < 5000)
            QThread::msleep(10);
        return QStringLiteral("192.0.2.1");
    };
    QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();
    const QString address = Network::LookupIPAddressUsing(QStringLiteral("slow.test"), slow);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(address, QString());
    *release = true;
    // Let the rest of the tests run event loops again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST(LookupIPAddress, GivesWhatTheNameServiceAnswers)
{
    QStringList asked;
    const auto service = [&asked](const QByteArray& name) {
        asked.append(QString::fromUtf8(name));
        return QStringLiteral("192.0.2.7");
    };
    EXPECT_EQ(Network::LookupIPAddressUsing(QStringLiteral("host.test:8080"), service), QStringLiteral("192.0.2.7"));
    EXPECT_EQ(asked, QStringList({QStringLiteral("host.test")}));
}
