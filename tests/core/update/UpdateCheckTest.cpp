// The start-up update check against a server on 127.0.0.1: when it asks, what it sends, what it
// stores, and which answers offer an update.
#include "LoopbackHttpServer.h"
#include "Prefs.h"
#include "TempFolder.h"
#include "UpdateCheck.h"
#include "varenta_config.h"

#include <QDate>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// One update offer as the handler received it; comparing whole offers lets a test check the full
// list of offers with one EXPECT_EQ.
struct Offer {
    QString address;
    QString signature;
    bool operator==(const Offer&) const = default;
};

// A version this many releases away from the running one (a negative count: older).
QByteArray VersionAhead(int steps)
{
    // Only the major number moves: for a running 3.4.1, VersionAhead(1) gives "4.4.1" and
    // VersionAhead(-1) gives "2.4.1".
    return QByteArray::number(VARENTA_VERSION_MAJOR + steps) + '.' + QByteArray::number(VARENTA_VERSION_MINOR) +
           '.' + QByteArray::number(VARENTA_VERSION_BUG);
}

// An ISO date counted from today, in the same form the tests expect to find stored after a check:
// Day(0) is today and Day(1) is tomorrow.
QString Day(int daysFromToday)
{
    return QDate::currentDate().addDays(daysFromToday).toString(Qt::ISODate);
}

class UpdateCheck : public testing::Test {
protected:
    // Settings go to a file in a fresh folder, so no day is stored yet. Checks go to the loopback
    // server, and every offer is recorded while the earlier handler is kept for TearDown.
    void SetUp() override
    {
        Prefs::settingsFile = config_.Path(QStringLiteral("varnta"));
        UpdateUtilities::SetUpdateHost(server_.Host());
        previous_ = UpdateUtilities::SetUpdateHandler(
            [this](const QString& address, const QString& signature) { offers_.push_back({address, signature}); });
    }

    void TearDown() override
    {
        // The checker is reset before the handler and host are put back, so a check still under
        // way ends while they still point at this fixture and its server.
        UpdateUtilities::checker.reset();
        UpdateUtilities::SetUpdateHandler(previous_);
        UpdateUtilities::SetUpdateHost({});
        Prefs::settingsFile.clear();
    }

    // Runs a check and waits until its answer has been handled.
    void CheckAndWait(bool force = true)
    {
        // Forcing is the default, so a stored day cannot hold the request back. The check must be
        // pending right after Check returns, and Done must come within 10 s.
        UpdateUtilities::Check(force);
        ASSERT_TRUE(UpdateUtilities::checker);
        ASSERT_TRUE(UpdateUtilities::checker->IsPending());
        QSignalSpy done(UpdateUtilities::checker.get(), &UpdateChecker::Done);
        ASSERT_TRUE(done.wait(10000));
    }

    // The fallback "none" tells "nothing stored" apart from any text that is stored.
    QString StoredDay() { return Prefs::Value(QStringLiteral("lastupdatecheck"), true, QStringLiteral("none")); }

    TempFolder config_;
    LoopbackHttpServer server_;
    std::vector<Offer> offers_;
    UpdateUtilities::UpdateHandler previous_;
};

}  // namespace

TEST_F(UpdateCheck, IsDueUnlessTheStoredDayLiesAhead)
{
    // A check is due unless the stored day is later than today. Text that is not a day counts as
    // due and is overwritten with today. An empty settings path stands for no store: the check
    // still runs, but nothing is kept.
    const struct {
        const char* what;
        std::optional<QString> stored;  // nothing: no day stored
        bool storeAvailable;
        bool due;
        QString dayAfter;  // "none": nothing stored
    } cases[] = {
        {"no day stored", std::nullopt, true, true, Day(0)},
        {"today", Day(0), true, true, Day(0)},
        {"earlier", Day(-30), true, true, Day(0)},
        {"later", Day(1), true, false, Day(1)},
        {"a stored text that is no day", QStringLiteral("soon"), true, true, Day(0)},
        {"store unavailable", std::nullopt, false, true, QStringLiteral("none")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder config;
        Prefs::settingsFile = c.storeAvailable ? config.Path(QStringLiteral("varnta")) : QString();
        if (c.stored)
            Prefs::SetValue(QStringLiteral("lastupdatecheck"), true, *c.stored);
        // The fixture's server keeps its requests across cases, so each case counts only the
        // requests made after this point.
        const auto requests = server_.Requests().size();

        UpdateUtilities::Check(false);
        ASSERT_TRUE(UpdateUtilities::checker);
        // An unforced check follows the stored day: whether it is pending shows whether a request
        // went out.
        EXPECT_EQ(UpdateUtilities::checker->IsPending(), c.due);
        if (c.due) {
            EXPECT_TRUE(server_.WaitForRequests(requests + 1));
            QSignalSpy done(UpdateUtilities::checker.get(), &UpdateChecker::Done);
            EXPECT_TRUE(done.wait(10000));
        }
        EXPECT_EQ(server_.Requests().size(), requests + (c.due ? 1 : 0));
        EXPECT_EQ(StoredDay(), c.dayAfter);
    }
}

TEST_F(UpdateCheck, SendsThePlainRequest)
{
    CheckAndWait();
    ASSERT_EQ(server_.Requests().size(), 1);
    // The exact bytes sent: HTTP/1.0 with only these three headers, and the Host header taken from
    // the server.
    EXPECT_EQ(server_.Requests().front(), "GET /updates/VRNTA.txt HTTP/1.0\r\n"
                                          "Accept: */*\r\n"
                                          "Accept-Language: en\r\n"
                                          "Host: " + server_.Host().toLatin1() + "\r\n"
                                          "\r\n");
}

TEST_F(UpdateCheck, OffersOnlyANewerRelease)
{
    // The package lines use one key with spaces around "=" and one without, and the address keeps
    // its query. Lines end in CRLF.
    const QByteArray package = "download-mac = http://h/files/Varenta.tar.gz?x=1\r\nsignature-mac=c2ln\r\n";
    const std::vector<Offer> offered = {{"http://h/files/Varenta.tar.gz?x=1", "c2ln"}};
    const struct {
        const char* what;
        int status;
        QByteArray body;
        std::vector<Offer> offers;
    } cases[] = {
        {"newer", 200, "version=" + VersionAhead(1) + "\r\n" + package, offered},
        {"equal", 200, "version=" + VersionAhead(0) + "\r\n" + package, {}},
        {"older", 200, "version=" + VersionAhead(-1) + "\r\n" + package, {}},
        {"newer in a 404 answer", 404, "version=" + VersionAhead(1) + "\r\n" + package, offered},
        {"an error page", 500, "<html>Internal Server Error</html>", {}},
        {"an empty body", 200, "", {}},
        {"newer without a package line", 200, "version=" + VersionAhead(1), {{"", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offers_.clear();
        server_.Serve(LoopbackHttpServer::Answer::Reply(c.status, c.body));
        CheckAndWait();
        EXPECT_EQ(offers_, c.offers);
    }
}

TEST_F(UpdateCheck, RefusedConnectionOffersNothingAndStoresTheDay)
{
    // Nothing listens on this port, so the connection is refused. The unforced check still asks
    // because no day is stored, and the failed check still stores today.
    UpdateUtilities::SetUpdateHost(QStringLiteral("127.0.0.1:%1").arg(LoopbackHttpServer::ClosedPort()));
    CheckAndWait(false);
    EXPECT_TRUE(offers_.empty());
    EXPECT_EQ(StoredDay(), Day(0));
}

// A data file is a few hundred bytes: an answer past 64 KiB, or one that never ends, is a failed
// check, silent like any other, and the client stops taking it in there.
TEST_F(UpdateCheck, AnAnswerPast64KiBOffersNothing)
{
    const QByteArray newer = "version=" + VersionAhead(1) + "\ndownload-mac=http://h/p\n";
    // sized(n) gives a body of exactly n bytes: the version and download lines, filler, then a
    // final newline. 64 × 1024 = 65536 bytes still offers; 65537 bytes does not.
    const auto sized = [&](qsizetype size) { return newer + QByteArray(size - newer.size() - 1, 'p') + '\n'; };
    const std::vector<Offer> offered = {{"http://h/p", ""}};
    const struct {
        const char* what;
        LoopbackHttpServer::Answer answer;
        std::vector<Offer> offers;
    } cases[] = {
        {"64 KiB", LoopbackHttpServer::Answer::Reply(200, sized(64 * 1024)), offered},
        {"a byte more", LoopbackHttpServer::Answer::Reply(200, sized(64 * 1024 + 1)), {}},
        {"endless", LoopbackHttpServer::Answer::Endless(200, newer + "k=" + QByteArray(1021, 'v') + '\n'), {}},
    };
    int closed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offers_.clear();
        server_.Serve(c.answer);
        CheckAndWait();
        EXPECT_EQ(offers_, c.offers);
        if (c.answer.endless) {
            // Closures are counted across cases: the client itself must drop each endless answer.
            EXPECT_TRUE(server_.WaitForClosedByClient(++closed));
        }
    }
}

TEST_F(UpdateCheck, APendingCheckDoesNotHoldTheProgram)
{
    server_.Serve(LoopbackHttpServer::Answer::NeverAnswer());
    // The server takes the request and never answers, so the check stays pending.
    UpdateUtilities::Check(true);
    // Check returned with the request still out: nothing waits for the server.
    ASSERT_TRUE(UpdateUtilities::checker->IsPending());
    ASSERT_TRUE(server_.WaitForRequests(1));
    QElapsedTimer released;
    released.start();
    // Dropping the checker with its request still out must take under 5 s and must produce no
    // offer.
    UpdateUtilities::checker.reset();  // as at shut-down
    EXPECT_LT(released.elapsed(), 5000);
    EXPECT_TRUE(offers_.empty());
}
