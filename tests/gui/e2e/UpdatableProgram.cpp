// A test build of the program for the end-to-end update test: the shipped start-up sequence, plus
// what that test must control and the shipped program never reads, taken from the environment:
//   VARENTA_TEST_LOG          a file that every start appends its events to, one line each
//   VARENTA_TEST_UPDATE_HOST  the update host ("127.0.0.1:<port>" of the test's server)
//   VARENTA_TEST_PUBLIC_KEY   the public key (base64) that update packages must be signed with
// and from its arguments:
//   --press-update       presses "Update" as soon as the Software Update window offers a release
//   --save-result        saves one row, "saved.tif", to the results database once started
//   --log-results        logs the names of the rows the results database holds once started
//   --quit-when-started  quits once the start-up tasks have run and the main window shows
//   (none)               started as the installer starts a new copy: records the start, quits
// No dialog is ever shown: message boxes and beeps go to the log.
#include "App.h"
#include "AutoUpdateWindow.h"
#include "DialogService.h"
#include "PackageSignature.h"
#include "ResultsDatabase.h"
#include "RunApplication.h"
#include "UpdateCheck.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

void Log(QString line)
{
    const QString path = qEnvironmentVariable("VARENTA_TEST_LOG");
    if (path.isEmpty())
        return;
    QFile log(path);
    // One short write in append mode, so that the lines of several processes never mix.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        log.write(line.replace(QLatin1Char('\n'), QStringLiteral(" / ")).append(QLatin1Char('\n')).toUtf8());
}

class LoggedDialogs final : public DialogService {
public:
    std::optional<QString> SelectFolder() override
    {
        Log(QStringLiteral("folder dialog"));
        return std::nullopt;
    }
    std::optional<QString> SaveFile(const QString&, const QString&, const QString&) override
    {
        Log(QStringLiteral("save dialog"));
        return std::nullopt;
    }
    void MessageBox(const QString& text) override { Log(QStringLiteral("message ") + text); }
    void Beep() override { Log(QStringLiteral("beep")); }
};

// The offer is handled as the shipped program handles it; then what the window shows is logged
// and "Update" is pressed, as a user would press it, once the offer has been handled.
void PressUpdateWhenOffered()
{
    const UpdateUtilities::UpdateHandler offer = UpdateUtilities::SetUpdateHandler({});
    UpdateUtilities::SetUpdateHandler([offer](const QString& address, const QString& signature) {
        offer(address, signature);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<AutoUpdateWindow*>(widget);
            if (window && window->isVisible()) {
                Log(QStringLiteral("offered %1 | %2").arg(window->windowTitle(), window->detailDisplay->text()));
                QTimer::singleShot(0, window->actionButton, &QPushButton::click);
            }
        }
    });
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Which program file started, by its path and size, tells the old copy from the new one.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    Log((QStringList{QStringLiteral("started"), self, QString::number(QFileInfo(self).size())} + arguments)
            .join(QLatin1Char(' ')));
    if (arguments.isEmpty())
        return 0;

    if (const QString host = qEnvironmentVariable("VARENTA_TEST_UPDATE_HOST"); !host.isEmpty())
        UpdateUtilities::SetUpdateHost(host);
    if (const QString key = qEnvironmentVariable("VARENTA_TEST_PUBLIC_KEY"); !key.isEmpty())
        PackageSignature::SetPublicKey(key);

    const int status = RunApplication(
        argc, argv,
        [&](App&) {
            if (arguments.contains(QStringLiteral("--save-result"))) {
                const ResultRows rows{{QStringLiteral("saved.tif"), QStringLiteral("3"), QStringLiteral("/scans"),
                                       QStringLiteral("tif")}};
                if (ResultsDatabase::Save(ResultsDatabase::ResultsFile(), rows) == ResultsDatabase::SaveResult::Saved)
                    Log(QStringLiteral("saved saved.tif"));
            }
            if (arguments.contains(QStringLiteral("--log-results"))) {
                QStringList names;
                const auto rows = ResultsDatabase::Load(ResultsDatabase::ResultsFile(), QStringLiteral("All"));
                for (const ResultRow& row : rows.value_or(ResultRows()))
                    names.append(row.name);
                Log(QStringLiteral("results ") + names.join(QLatin1Char(' ')));
            }
            if (arguments.contains(QStringLiteral("--press-update")))
                PressUpdateWhenOffered();
            if (arguments.contains(QStringLiteral("--quit-when-started")))
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        },
        std::make_unique<LoggedDialogs>());
    Log(QStringLiteral("ended %1").arg(status));
    return status;
}
