// The program's own dialog service: its message box shows any text as it is. The box is built,
// never run, so no test waits on it.
#include "App.h"
#include "QtDialogs.h"
#include "TempFolder.h"

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

class QtDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void messageBoxShowsMarkupAsText_data();
    void messageBoxShowsMarkupAsText();
    void messageBoxStaysWithinTheScreen_data();
    void messageBoxStaysWithinTheScreen();
};

void QtDialogsTest::messageBoxShowsMarkupAsText_data()
{
    QTest::addColumn<QString>("markup");  // "%1": a picture of 400 x 400 pixels

    // Texts the user typed come back in messages, such as the e-mail field's "... not valid email".
    QTest::newRow("bold") << "<b>me</b> not valid email";
    QTest::newRow("a picture") << "<img src=\"%1\"> not valid email";
    QTest::newRow("a table") << "<table><tr><td><img src=\"%1\"></td></tr></table>";
}

void QtDialogsTest::messageBoxShowsMarkupAsText()
{
    QFETCH(QString, markup);
    TempFolder temp;
    const QString picture = temp.Path(QStringLiteral("big.png"));
    QImage(400, 400, QImage::Format_RGB32).save(picture);
    const QString text = markup.contains(QStringLiteral("%1")) ? markup.arg(picture) : markup;

    const std::unique_ptr<QMessageBox> box = QtDialogs::BuildMessageBox(text);
    QCOMPARE(box->text(), text);
    QLabel* shown = nullptr;
    for (QLabel* label : box->findChildren<QLabel*>())
        if (label->text() == text)
            shown = label;
    QVERIFY(shown);
    QCOMPARE(shown->textFormat(), Qt::PlainText);
    // As plain text the line is one line high: no picture is read.
    QVERIFY2(shown->sizeHint().height() < 100, qPrintable(QString::number(shown->sizeHint().height())));
}

void QtDialogsTest::messageBoxStaysWithinTheScreen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");  // what the box shows first
    QTest::addColumn<QString>("end");    // and last

    QTest::newRow("an e-mail address of 32,000 characters")
        << QString(32000, u'a') + " not valid email" << "aaaaaaaaaa" << "aaaaa not valid email";
    QTest::newRow("long words") << QStringLiteral("word").repeated(4000) + QStringLiteral(" not valid email")
                                << "wordword" << "word not valid email";
    QTest::newRow("many short lines") << QStringLiteral("first\n") + QStringLiteral("line\n").repeated(3000) + "last"
                                      << "first\nline" << "line\nlast";
}

// A text too long for the screen is shown with its middle elided, so that the box and its button
// stay on the screen; the start and the end of the text stay in view.
void QtDialogsTest::messageBoxStaysWithinTheScreen()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);

    const std::unique_ptr<QMessageBox> box = QtDialogs::BuildMessageBox(text);
    box->show();  // shown, not run: nothing waits on it
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    const QRect screen = box->screen()->availableGeometry();
    QVERIFY2(box->frameGeometry().height() <= screen.height(),
             qPrintable(QStringLiteral("%1 of %2").arg(box->frameGeometry().height()).arg(screen.height())));
    QVERIFY2(box->frameGeometry().width() <= screen.width(), qPrintable(QString::number(box->frameGeometry().width())));
    QVERIFY(box->text().size() < text.size());
    QVERIFY2(box->text().startsWith(start), qPrintable(box->text().left(40)));
    QVERIFY2(box->text().endsWith(end), qPrintable(box->text().right(40)));
    QVERIFY(box->text().contains(QChar(0x2026)));
    box->close();
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    QtDialogsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "QtDialogsTest.moc"
