// The program's own dialog service: its message box shows any text as it is. The box is built,
// never run, so no test waits on it.
#include "App.h"
#include "QtDialogs.h"
#include "TempFolder.h"

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

class QtDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void messageBoxShowsMarkupAsText_data();
    void messageBoxShowsMarkupAsText();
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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    QtDialogsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "QtDialogsTest.moc"
