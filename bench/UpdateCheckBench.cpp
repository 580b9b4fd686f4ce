// Times what an update check's answer costs the user-interface thread: decoding, parsing and
// comparing versions (UpdateChecker::onPageReceived) for answers of the largest size the
// check takes in (64 KiB; a longer one is dropped unread), shaped to cost the parser most. The
// target for each is 50 ms.
#include "BenchSupport.h"
#include "UpdateCheck.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

constexpr qsizetype kSize = 64 * 1024;

// `line` over and over, cut at 64 KiB.
QByteArray Filled(const QByteArray& line)
{
    QByteArray body;
    while (body.size() < kSize)
        body += line;
    body.truncate(kSize);
    return body;
}

QByteArray DistinctKeys()
{
    QByteArray body;
    for (int i = 0; body.size() < kSize; ++i)
        body += "key" + QByteArray::number(i) + "=value\r\n";
    body.truncate(kSize);
    return body;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int offers = 0;
    UpdateUtilities::SetUpdateHandler([&](const QString&, const QString&) { ++offers; });
    UpdateChecker checker;

    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"empty lines (LF)", Filled("\n")},
        {"empty lines (CR)", Filled("\r")},
        {"the same key", Filled("k=vvvvvvvvvvvvvvvvvvvvvvvvvvvvv\n")},
        {"distinct keys", DistinctKeys()},
        {"one line of digits", "version=" + Filled("9").mid(8)},
        {"one version of dots", "version=9" + Filled(".").mid(9)},
        {"blanks around =", Filled("   =   \n")},
        {"4-byte UTF-8", Filled("\xF0\x9F\x98\x80")},
        {"invalid UTF-8", Filled("\xFF")},
        {"newer release last", Filled("version=99.0.0\n")},
    };
    std::printf("load average at start: %s\n", Bench::LoadAverage().c_str());
    std::printf("%-22s %9s %9s %9s  (ms, 20 runs after a warm-up; target 50 ms)\n", "answer of 64 KiB", "median",
                "min", "max");
    for (const auto& c : cases) {
        std::vector<double> times;
        for (int run = 0; run <= 20; ++run) {
            const auto start = Bench::Clock::now();
            checker.onPageReceived(QStringLiteral("http://updates.example/updates/VRNTA.txt"), 200, {}, c.body);
            if (run > 0)
                times.push_back(Bench::Ms(Bench::Clock::now() - start));
        }
        std::printf("%-22s %9.2f %9.2f %9.2f\n", c.what, Bench::Median(times), Bench::Min(times), Bench::Max(times));
    }
    std::printf("load average at end: %s (offers made: %d)\n", Bench::LoadAverage().c_str(), offers);
    return 0;
}
