// Requests to end from outside the program: each arrives through the event loop, never inside the
// handler; no number of them blocks; the actions found before come back.
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QTest>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <vector>

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// Gives the three signals their default action (ending the process) for one test, whatever the
// test's own runner set, and puts back what was there.
class DefaultActions {
public:
    DefaultActions()
    {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], nullptr, &saved_[i]);
            ::signal(kSignals[i], SIG_DFL);
        }
    }
    ~DefaultActions()
    {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &saved_[i], nullptr);
    }

private:
    std::array<struct sigaction, 3> saved_{};
};

sighandler_t ActionOf(int signalNumber)
{
    struct sigaction action {};
    ::sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

}  // namespace

TEST(TerminationSignals, EachArrivesThroughTheEventLoop)
{
    DefaultActions defaults;
    for (int signalNumber : kSignals) {
        SCOPED_TRACE(strsignal(signalNumber));
        std::vector<int> received;
        {
            TerminationSignals requests;
            QObject::connect(&requests, &TerminationSignals::Received, [&](int number) { received.push_back(number); });
            ASSERT_EQ(::raise(signalNumber), 0);  // with its default action the test would end here
            EXPECT_TRUE(received.empty());        // the handler itself does nothing more
            EXPECT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 10000));
            EXPECT_EQ(received, std::vector<int>({signalNumber}));
        }
        EXPECT_EQ(ActionOf(signalNumber), SIG_DFL);
    }
}

TEST(TerminationSignals, AFloodNeitherBlocksNorRepeats)
{
    // Far more signals than the pipe holds bytes, before the event loop runs again (as when a
    // second and third request come while the program ends): the handler never waits, and the
    // loop hears of them once.
    DefaultActions defaults;
    TerminationSignals requests;
    int received = 0;
    QObject::connect(&requests, &TerminationSignals::Received, [&] { ++received; });
    for (int i = 0; i < 100000; ++i)
        ::raise(i % 2 ? SIGINT : SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received > 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 1);
}

TEST(TerminationSignals, ASignalIgnoredFromTheStartStaysIgnored)
{
    // As nohup starts a program: hanging up is not meant to end it.
    DefaultActions defaults;
    ::signal(SIGHUP, SIG_IGN);
    int received = 0;
    {
        TerminationSignals requests;
        QObject::connect(&requests, &TerminationSignals::Received, [&] { ++received; });
        EXPECT_EQ(ActionOf(SIGHUP), SIG_IGN);
        EXPECT_NE(ActionOf(SIGTERM), SIG_DFL);
        ::raise(SIGHUP);
        QCoreApplication::processEvents();
        EXPECT_EQ(received, 0);
    }
    EXPECT_EQ(ActionOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(ActionOf(SIGTERM), SIG_DFL);
}
