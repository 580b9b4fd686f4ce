#include "HostLookup.h"

#include <gtest/gtest.h>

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
