/*
 * Tests the Export window opened from the main window: its design, the bytes each export kind
 * writes and what it asks the save dialog, that a cancel or a failed write leaves the window as it
 * was and a second try works, that a full drive leaves an older file whole, that File Export
 * brings one window forward, and which keys close it. init gives the main window's model two rows
 * with only the first checked. ScopedDialogs answers save dialogs from a queue and records
 * messages and requests, and folders_ records the folders opened after a save. After each test the
 * windows are closed and their deferred deletes run.
 */
#include "App.h"
#include "Centring.h"
#include "Exporter.h"
#include "FailDevice.h"
#include "FileProbes.h"
#include "FileSizeLimit.h"
#include "MainWindow.h"
#include "ScriptedDialogs.h"
#include "TempFolder.h"
#include "WindowChecks.h"
#include "Windows.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <sys/stat.h>
#include <system_error>

#include "UrlCatcher.h"

class ExporterTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void isBuiltAsDesigned();
    void savesEachKind_data();
    void savesEachKind();
    void leavesTheWindowAsItWas_data();
    void leavesTheWindowAsItWas();
    void reportsAFailedWrite_data();
    void reportsAFailedWrite();
    void saysWhyAFileCannotBeWritten_data();
    void saysWhyAFileCannotBeWritten();
    void keepsTheFileItWouldReplace_data();
    void keepsTheFileItWouldReplace();
    void reopensFreshAfterClose();
    void fileExportBringsTheSameWindowForward();
    void closeKeys_data();
    void closeKeys();
    void closeKeysInItsControlsAndEscape();
    void returnPressesSave();

private:
    // Chooses the kind and separator, then presses "Save".
    static void Save(Exporter* window, int kind, const QString& separator);

    // Catches opened URLs with the "file" scheme, so the folder a successful export opens is
    // recorded instead of shown.
    UrlCatcher folders_{{QStringLiteral("file")}};
};

void ExporterTest::initTestCase()
{
    // Shown once for the whole run; its File Export action is triggered below.
    MainWindow::Instance()->show();
}

void ExporterTest::init()
{
    folders_.opened.clear();
    ResultsModel* list = MainWindow::Instance()->Model();
    // The second name holds é, so the spreadsheet row shows its two UTF-8 bytes in the file.
    list->ReplaceRows({{"a.tif", "12", "/Volumes/Scans", "tif"}, {"b é.tif", "3", "/x/y", "tif"}});
    // Only the first row is checked: the text kinds write that row alone, while the spreadsheet
    // writes both.
    list->SetCellCheck(0, true);
}

void ExporterTest::cleanup()
{
    for (Exporter* window : VisibleWindows<Exporter>())
        window->close();
    // Closing leaves each window to a deferred delete; running those now means the next test
    // starts with none.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ExporterTest::Save(Exporter* window, int kind, const QString& separator)
{
    // Index 0 is "Select Type", 1 Excel Spreadsheet, 2 Text Document, 3 Tab Delimited.
    window->kindMenu->setCurrentIndex(kind);
    window->separatorField->setText(separator);
    QTest::mouseClick(window->saveButton, Qt::LeftButton);
}

void ExporterTest::isBuiltAsDesigned()
{
    Exporter* window = ShowWindow<Exporter>();
    QCOMPARE(window->windowTitle(), QStringLiteral("Export"));
    QCOMPARE(window->size(), QSize(253, 179));
    QCOMPARE(window->minimumSize(), QSize(253, 179));
    QCOMPARE(window->maximumSize(), QSize(253, 179));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // Centred on the main screen.
    QCOMPARE(window->geometry().topLeft(), CentredTopLeft(MainScreenSize(), window->size()));

    // Each entry is a child's object name, its geometry as x, y, width and height, and its text.
    CompareWithDesign(*window, {{"kindLabel", {21, 14, 72, 20}, "Type:"},
                                {"separatorField", {22, 97, 127, 22}, ""},
                                {"separatorLabel", {22, 72, 75, 20}, "Separator:"},
                                {"saveButton", {88, 131, 80, 20}, "Save"},
                                {"kindMenu", {22, 40, 211, 20}, "Select Type"}});
    QStringList kinds;
    for (int i = 0; i < window->kindMenu->count(); ++i)
        kinds.append(window->kindMenu->itemText(i));
    QCOMPARE(kinds, QStringList({"Select Type", "Excel Spreadsheet", "Text Document", "Tab Delimited"}));
    // The default button, so Return in the field presses Save.
    QVERIFY(window->saveButton->isDefault());
}

void ExporterTest::savesEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<QByteArray>("bytes");

    // Each spreadsheet row starts with a tab, separates cells with tabs and ends with a tab and a
    // carriage return; the field's ";" is not used.
    QTest::newRow("Excel Spreadsheet: every row, separator unused")
        << 1 << ";" << "Excel Spreadsheet" << ".xls" << "Varenta.xls"
        << QByteArray("\ta.tif\t12\t/Volumes/Scans\ttif\t\r\tb \xC3\xA9.tif\t3\t/x/y\ttif\t\r");
    QTest::newRow("Text Document: checked row, the field's separator")
        << 2 << "; " << "Text Export" << ".txt" << "Varenta.txt" << QByteArray("a.tif; 12; /Volumes/Scans; tif\n");
    // With an empty separator the cells run together.
    QTest::newRow("Text Document: empty separator")
        << 2 << "" << "Text Export" << ".txt" << "Varenta.txt" << QByteArray("a.tif12/Volumes/Scanstif\n");
    QTest::newRow("Tab Delimited: TAB whatever the field holds")
        << 3 << ";" << "Text Export" << ".txt" << "Varenta.txt" << QByteArray("a.tif\t12\t/Volumes/Scans\ttif\n");
}

void ExporterTest::savesEachKind()
{
    QFETCH(int, kind);
    QFETCH(QString, separator);
    QFETCH(QString, fileType);
    QFETCH(QString, extension);
    QFETCH(QString, defaultName);
    QFETCH(QByteArray, bytes);

    TempFolder folder;
    const QString path = folder.Path(defaultName);
    ScopedDialogs dialogs;
    // The save dialog answers with this path.
    dialogs->saveFiles.push_back(path);
    QPointer<Exporter> window = ShowWindow<Exporter>();
    Save(window, kind, separator);

    // saveRequests is a standard container, hence size_t.
    QCOMPARE(dialogs->saveRequests.size(), size_t(1));
    QCOMPARE(dialogs->saveRequests[0].fileTypeName, fileType);
    QCOMPARE(dialogs->saveRequests[0].extension, extension);
    QCOMPARE(dialogs->saveRequests[0].defaultName, defaultName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    // After a save, the folder holding the file is opened.
    QCOMPARE(folders_.opened, QList<QUrl>({QUrl::fromLocalFile(folder.Path())}));
    QVERIFY(dialogs->messages.isEmpty());
    QVERIFY(!window->isVisible());
    // The window is deleted only once posted deletes run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.isNull());
}

void ExporterTest::leavesTheWindowAsItWas_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("dialogAnswers");

    // Kind 0 makes Save do nothing, so no dialog answer is queued.
    QTest::newRow("Select Type asks nothing") << 0 << false;
    QTest::newRow("cancelled save dialog") << 1 << true;
    QTest::newRow("Tab Delimited, cancelled") << 3 << true;
}

void ExporterTest::leavesTheWindowAsItWas()
{
    QFETCH(int, kind);
    QFETCH(bool, dialogAnswers);

    TempFolder folder;
    ScopedDialogs dialogs;
    // nullopt answers the save dialog as cancelled.
    if (dialogAnswers)
        dialogs->saveFiles.push_back(std::nullopt);
    Exporter* window = ShowWindow<Exporter>();
    Save(window, kind, QStringLiteral("::"));

    QCOMPARE(dialogs->saveRequests.size(), size_t(dialogAnswers ? 1 : 0));
    // No dialog beyond the queued answers was asked for.
    QCOMPARE(dialogs->unexpected, 0);
    QVERIFY(dialogs->messages.isEmpty());
    QVERIFY(folders_.opened.isEmpty());
    QVERIFY(QDir(folder.Path()).isEmpty());
    QCOMPARE(VisibleWindows<Exporter>(), QList<Exporter*>({window}));
    QCOMPARE(window->kindMenu->currentIndex(), kind);
    QCOMPARE(window->separatorField->text(), QStringLiteral("::"));

    // "Save" can be pressed again, and now it works.
    if (kind != 0) {
        dialogs->saveFiles.push_back(folder.Path(QStringLiteral("again.txt")));
        QTest::mouseClick(window->saveButton, Qt::LeftButton);
        QVERIFY(QFile::exists(folder.Path(QStringLiteral("again.txt"))));
        QVERIFY(!window->isVisible());
    }
}

void ExporterTest::reportsAFailedWrite_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("deviceLimit");  // -1: the real file

    // A FailDevice takes the first deviceLimit bytes and then fails; "/dev/full" is a real device
    // whose writes fail with ENOSPC.
    QTest::newRow("xls, the write fails part-way") << 1 << "" << qint64(20);
    QTest::newRow("txt, the write fails part-way") << 2 << "" << qint64(5);
    QTest::newRow("xls, a full device") << 1 << "/dev/full" << qint64(-1);
    QTest::newRow("txt, a full device") << 3 << "/dev/full" << qint64(-1);
}

void ExporterTest::reportsAFailedWrite()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(qint64, deviceLimit);

    // Skipped where the system has no /dev/full.
    if (!file.isEmpty() && !QFile::exists(file))
        QSKIP("no such device here");
    TempFolder folder;
    ScopedDialogs dialogs;
    dialogs->saveFiles.push_back(file.isEmpty() ? folder.Path(QStringLiteral("Varenta.out")) : file);
    Exporter* window = ShowWindow<Exporter>();
    FailDevice* device = nullptr;
    if (deviceLimit >= 0) {
        // The window's file factory is replaced so the export writes into a FailDevice; device
        // keeps a pointer to it so the end can check the factory ran.
        window->createFile = [&](const QString&) {
            auto made = std::make_unique<FailDevice>(deviceLimit);
            device = made.get();
            return ExportFile{std::move(made), {}};
        };
    }
    Save(window, kind, QStringLiteral(";"));

    QCOMPARE(dialogs->messages.size(), 1);
    const QString message = dialogs->messages.front();
    QVERIFY2(message.contains(QStringLiteral("failed")), qPrintable(message));
    // Both the injected device and /dev/full must give the system's no-space text in the message.
    QVERIFY2(message.contains(QStringLiteral("No space left on device")), qPrintable(message));
    QVERIFY(folders_.opened.isEmpty());
    QCOMPARE(VisibleWindows<Exporter>(), QList<Exporter*>({window}));
    QCOMPARE(window->kindMenu->currentIndex(), kind);
    // Confirms the export went through the replaced factory.
    if (deviceLimit >= 0)
        QVERIFY(device);
}

void ExporterTest::saysWhyAFileCannotBeWritten_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");  // inside the test's folder
    QTest::addColumn<int>("error");

    // Opening a FIFO for writing without blocking fails with ENXIO when no process reads it.
    QTest::newRow("xls, a pipe that nobody reads") << 1 << "pipe" << ENXIO;
    QTest::newRow("txt, a pipe that nobody reads") << 3 << "pipe" << ENXIO;
    QTest::newRow("xls, a folder that is not there") << 1 << "missing/Varenta.xls" << ENOENT;
    QTest::newRow("txt, a folder that is not there") << 2 << "missing/Varenta.txt" << ENOENT;
    QTest::newRow("a folder") << 1 << "folder" << EISDIR;
}

// The export does not start, the message says why at once, and the window stays for a second try,
// which works.
void ExporterTest::saysWhyAFileCannotBeWritten()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(int, error);

    TempFolder folder;
    // The pipe and folder are made for every row, so the list of entries checked later is the same
    // whichever file a row picks.
    QVERIFY(::mkfifo(QFile::encodeName(folder.Path(QStringLiteral("pipe"))).constData(), 0600) == 0);
    folder.Folder(QStringLiteral("folder"));
    ScopedDialogs dialogs;
    dialogs->saveFiles.push_back(folder.Path(file));
    Exporter* window = ShowWindow<Exporter>();
    Save(window, kind, QStringLiteral(";"));

    // The expected reason is the C library's text for the errno.
    const QString reason = QString::fromStdString(std::generic_category().message(error));
    QCOMPARE(dialogs->messages, QStringList({QStringLiteral("The export failed: ") + reason}));
    QVERIFY(folders_.opened.isEmpty());
    QCOMPARE(VisibleWindows<Exporter>(), QList<Exporter*>({window}));
    // Only the two prepared entries remain, so the failed export left no file behind.
    QCOMPARE(Entries(folder.Path()), QStringList({"folder", "pipe"}));

    dialogs->saveFiles.push_back(folder.Path(QStringLiteral("again.txt")));
    QTest::mouseClick(window->saveButton, Qt::LeftButton);
    QVERIFY(QFile::exists(folder.Path(QStringLiteral("again.txt"))));
    QCOMPARE(folders_.opened, QList<QUrl>({QUrl::fromLocalFile(folder.Path())}));
    QVERIFY(!window->isVisible());
}

void ExporterTest::keepsTheFileItWouldReplace_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("start");  // of the new file, once there is room again

    QTest::newRow("Excel Spreadsheet") << 1 << QByteArray("\tscan000.tif\t12\t");
    QTest::newRow("Text Document") << 2 << QByteArray("scan000.tif;12;");
}

// A drive that fills up during an export over an older one: the old file keeps every byte, the
// message says why, and "Save" works again once there is room.
void ExporterTest::keepsTheFileItWouldReplace()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, start);

    ResultsModel* list = MainWindow::Instance()->Model();
    ResultRows rows;
    // 583 checked rows named scan000.tif to scan582.tif, more than the 16 KiB limit below can hold
    // in either kind.
    for (int i = 0; i < 583; ++i)
        rows.append({QStringLiteral("scan%1.tif").arg(i, 3, 10, QLatin1Char('0')), "12", "/Volumes/Scans/Archive", "tif"});
    list->ReplaceRows(rows);
    list->SetAllChecks(true);
    TempFolder folder;
    // The older file, 30000 bytes of 'o', which must survive byte for byte.
    const QByteArray old(30000, 'o');
    const QString path = folder.File(QStringLiteral("old.xls"), old);
    ScopedDialogs dialogs;
    dialogs->saveFiles.push_back(path);
    Exporter* window = ShowWindow<Exporter>();
    {
        // The limit holds only within this block, so the second Save below runs with room again.
        const FileSizeLimit drive(16 * 1024);
        Save(window, kind, QStringLiteral(";"));
    }

    // Writing past a file size limit fails with EFBIG, whose text the message must carry.
    const QString reason = QString::fromStdString(std::generic_category().message(EFBIG));
    QCOMPARE(dialogs->messages, QStringList({QStringLiteral("The export failed: ") + reason}));
    QCOMPARE(FileBytes(path), old);
    // No partial or temporary file is left beside the old one.
    QCOMPARE(Entries(folder.Path()), QStringList({"old.xls"}));
    QVERIFY(folders_.opened.isEmpty());
    QCOMPARE(VisibleWindows<Exporter>(), QList<Exporter*>({window}));

    dialogs->saveFiles.push_back(path);
    QTest::mouseClick(window->saveButton, Qt::LeftButton);
    // The new file replaces the old one under the same name.
    QVERIFY(FileBytes(path).startsWith(start));
    QCOMPARE(Entries(folder.Path()), QStringList({"old.xls"}));
    QCOMPARE(folders_.opened, QList<QUrl>({QUrl::fromLocalFile(folder.Path())}));
    QVERIFY(!window->isVisible());
}

void ExporterTest::reopensFreshAfterClose()
{
    Exporter* window = ShowWindow<Exporter>();
    window->kindMenu->setCurrentIndex(2);
    window->separatorField->setText(QStringLiteral(";"));
    window->close();
    // Runs the deferred delete so the closed window is gone before the action is triggered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(VisibleWindows<Exporter>().isEmpty());

    MainWindow::Instance()->FileExport()->trigger();
    const QList<Exporter*> windows = VisibleWindows<Exporter>();
    QCOMPARE(windows.size(), 1);
    // A fresh window starts at "Select Type" with an empty separator, not with the closed one's
    // choices.
    QCOMPARE(windows[0]->kindMenu->currentIndex(), 0);
    QCOMPARE(windows[0]->kindMenu->currentText(), QStringLiteral("Select Type"));
    QVERIFY(windows[0]->separatorField->text().isEmpty());
}

void ExporterTest::fileExportBringsTheSameWindowForward()
{
    MainWindow* main = MainWindow::Instance();
    // Opens the window by calling the handler directly, which reports true.
    QVERIFY(main->onFileExport());
    const QList<Exporter*> first = VisibleWindows<Exporter>();
    QCOMPARE(first.size(), 1);
    first[0]->kindMenu->setCurrentIndex(3);
    first[0]->separatorField->setText(QStringLiteral("|"));

    // The main window comes forward first, so the action must bring the existing Export window
    // back rather than open a new one.
    main->activateWindow();
    main->raise();
    main->FileExport()->trigger();
    QCOMPARE(VisibleWindows<Exporter>(), first);
    QCOMPARE(first[0]->kindMenu->currentIndex(), 3);
    QCOMPARE(first[0]->separatorField->text(), QStringLiteral("|"));
}

void ExporterTest::closeKeys_data()
{
    // Adds the key, modifiers and closes columns fetched below.
    AddCloseKeyRows();
}

void ExporterTest::closeKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closes);

    QPointer<Exporter> window = ShowWindow<Exporter>();
    QTest::keyClick(window, Qt::Key(key), modifiers);
    QCOMPARE(window->isVisible(), !closes);
    // A plain "w" is not taken as a close key by onKeyDown.
    QVERIFY(!window->onKeyDown(QStringLiteral("w")));
}

void ExporterTest::closeKeysInItsControlsAndEscape()
{
    // Typed in the separator field, "w" is text, and Control+W still closes the window.
    QPointer<Exporter> typed = ShowWindow<Exporter>();
    // A plain W types into the field.
    QTest::keyClick(typed->separatorField, Qt::Key_W);
    QCOMPARE(typed->separatorField->text(), QStringLiteral("w"));
    QVERIFY(typed->isVisible());
    QTest::keyClick(typed->separatorField, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!typed->isVisible());
    // Closes and deletes this window before the next part opens its own.
    cleanup();

    // The kind menu would take the key for its type-ahead search.
    QPointer<Exporter> menu = ShowWindow<Exporter>();
    // Waits until the window is active so the key reaches the combo box.
    QVERIFY(QTest::qWaitForWindowActive(menu));
    QTest::keyClick(menu->kindMenu, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!menu->isVisible());
    cleanup();

    // The window has no cancel button, so Escape leaves it open.
    Exporter* window = ShowWindow<Exporter>();
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(window->isVisible());
}

void ExporterTest::returnPressesSave()
{
    ScopedDialogs dialogs;
    dialogs->saveFiles.push_back(std::nullopt);
    Exporter* window = ShowWindow<Exporter>();
    window->kindMenu->setCurrentIndex(2);
    // Return in the field reaches the default button; the dialog is cancelled, so the window
    // stays.
    QTest::keyClick(window->separatorField, Qt::Key_Return);
    QCOMPARE(dialogs->saveRequests.size(), size_t(1));
    QVERIFY(window->isVisible());
}

int main(int argc, char** argv)
{
    // Set before App is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    ExporterTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ExporterTest.moc"
