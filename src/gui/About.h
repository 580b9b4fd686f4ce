// The About window: a strip of three pictures over the product name, the version and the build
// date, then the rights notice and the web address, both of which open the maker's web site.
#pragma once

#include "AboutLayout.h"

#include <QWidget>

class About : public QWidget, public AboutControls {
    Q_OBJECT
public:
    About();

    bool onRightsNoticeClick(int x, int y);
    bool onWebsiteAddressClick(int x, int y);
    void onOpen();
    bool onKeyDown(const QString& key);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool opened_ = false;
};
