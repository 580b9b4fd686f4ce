#include "About.h"

#include "AboutTexts.h"
#include "App.h"
#include "CloseKeys.h"
#include "Keyboard.h"
#include "SystemInformation.h"
#include "Windows.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

About::About()
{
    setObjectName(QStringLiteral("About"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    static_cast<AboutControls&>(*this) = AboutLayout::Build(this);
    StaticText4->installEventFilter(this);
    StaticText5->installEventFilter(this);
    RouteCloseKeys(this, [this](const QString& key) { Event_KeyDown(key); });
}

void About::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
}

void About::keyPressEvent(QKeyEvent* event)
{
    Event_KeyDown(Keyboard::KeyText(*event));
    QWidget::keyPressEvent(event);
}

bool About::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (watched == StaticText4)
            StaticText4_MouseDown(at.x(), at.y());
        else if (watched == StaticText5)
            StaticText5_MouseDown(at.x(), at.y());
    }
    return QWidget::eventFilter(watched, event);
}

void About::Event_Open()
{
    CentreOnMainScreen(this);
    setWindowTitle(AboutTexts::Title(SystemInformation::OSName()));
    StaticText1->setText(AboutTexts::ProductName());
    StaticText2->setText(AboutTexts::VersionLine(App::MajorVersion, App::MinorVersion, App::BugVersion));
    StaticText3->setText(AboutTexts::BuildDateLine());
}

bool About::Event_KeyDown(const QString& key)
{
    if (Keyboard::IsCloseWindowKey(key))
        close();
    return false;
}

bool About::StaticText4_MouseDown(int, int)
{
    QDesktopServices::openUrl(AboutTexts::LinkUrl(AboutTexts::WebsiteAddress()));
    return false;
}

bool About::StaticText5_MouseDown(int, int)
{
    QDesktopServices::openUrl(AboutTexts::LinkUrl(AboutTexts::ShortWebsiteAddress()));
    return false;
}
