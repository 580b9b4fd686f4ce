/*
 * Widget test helpers. CompareWithDesign checks each designed control's name, geometry and text
 * against the built window in one list comparison. AddCloseKeyRows supplies the data rows for a
 * test of which W key combinations close a window.
 */
#include "WindowChecks.h"

#include "ControlText.h"

#include <QStringList>
#include <QTest>

namespace {

QString Describe(const QString& name, QRect place, const QString& text)
{
    return QStringLiteral("%1 at %2,%3 %4x%5: \"%6\"")
        .arg(name)
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height())
        .arg(text);
}

}  // namespace

void CompareWithDesign(const QWidget& window, const QList<DesignedControl>& design)
{
    QStringList built;
    QStringList designed;
    // Both lists are built in design order and compared whole, so a failure shows every
    // mismatching control at once. A control that is not found appears as "<name> missing" and can
    // never equal its designed line.
    for (const DesignedControl& control : design) {
        const QString name = QString::fromLatin1(control.name);
        const auto* widget = window.findChild<const QWidget*>(name);
        built.append(widget ? Describe(name, widget->geometry(), ControlText(widget)) : name + QStringLiteral(" missing"));
        designed.append(Describe(name, control.place, control.text));
    }
    // QCOMPARE returns from this function on failure, so it has to come after both lists are
    // complete.
    QCOMPARE(built, designed);
}

void AddCloseKeyRows()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("closes");

    // Only W with Control or Meta is expected to close the window; W alone or with Shift must not.
    QTest::newRow("w alone") << int(Qt::Key_W) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Shift+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Control+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("Command+W") << int(Qt::Key_W) << Qt::KeyboardModifiers(Qt::MetaModifier) << true;
}
