/*
 * Builds the About window from the controls that AboutLayout makes and fills in its texts the
 * first time it is shown. It closes on a close-window key, which arrives through keyPressEvent and
 * through RouteCloseKeys. A left click on either link label opens a web address; those clicks
 * reach the handlers through an event filter on the two labels.
 */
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
    // Writes the built pointers into the AboutControls base, so this window reaches each label and
    // canvas as its own member.
    static_cast<AboutControls&>(*this) = AboutLayout::Build(this);
    rightsNotice->installEventFilter(this);
    websiteAddress->installEventFilter(this);
    RouteCloseKeys(this, [this](const QString& key) { onKeyDown(key); });
}

void About::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // opened_ lets onOpen run on the first show only; a window hidden and shown again keeps its
    // texts and is not centred again.
    if (!opened_) {
        opened_ = true;
        onOpen();
    }
}

void About::keyPressEvent(QKeyEvent* event)
{
    onKeyDown(Keyboard::KeyText(*event));
    QWidget::keyPressEvent(event);
}

bool About::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button press counts; the point is relative to the watched label, and neither
    // handler uses it.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (watched == rightsNotice)
            onRightsNoticeClick(at.x(), at.y());
        else if (watched == websiteAddress)
            onWebsiteAddressClick(at.x(), at.y());
    }
    // Every event, the handled press included, still goes on to the base filter.
    return QWidget::eventFilter(watched, event);
}

void About::onOpen()
{
    CentreOnMainScreen(this);
    setWindowTitle(AboutTexts::Title(SystemInformation::OSName()));
    productNameText->setText(AboutTexts::ProductName());
    versionText->setText(AboutTexts::VersionLine(App::MajorVersion, App::MinorVersion, App::BugVersion));
    buildDateText->setText(AboutTexts::BuildDateLine());
}

bool About::onKeyDown(const QString& key)
{
    if (Keyboard::IsCloseWindowKey(key))
        close();
    // Returns false whether or not the key closed the window.
    return false;
}

bool About::onRightsNoticeClick(int, int)
{
    // The rights notice opens the full web address, and the address label opens its shorter form.
    QDesktopServices::openUrl(AboutTexts::LinkUrl(AboutTexts::WebsiteAddress()));
    return false;
}

bool About::onWebsiteAddressClick(int, int)
{
    QDesktopServices::openUrl(AboutTexts::LinkUrl(AboutTexts::ShortWebsiteAddress()));
    return false;
}
