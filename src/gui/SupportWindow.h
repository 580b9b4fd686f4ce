// The support window: the user fills in an e-mail address, a name, a request type and the
// details, and "Send" sends them with a block of facts about the computer to the support server.
// "Send" is enabled once a second when the three text fields are filled. The sending itself
// lives in the support library.
#pragma once

#include "SupportRequest.h"
#include "SupportWindowLayout.h"

#include <QDialog>

class SystemInformationSource;

class SupportWindow : public QDialog, public SupportWindowControls {
    Q_OBJECT
public:
    SupportWindow();

    // The block of facts about the computer, built when the window opens and sent with every
    // request from this window.
    QString systemDetails;

    // Where the block's facts come from. Tests set their own before the window is shown.
    const SystemInformationSource* systemInformation;
    // Runs the connection test and sends the request. Tests point it at their own server.
    SupportSender sender;

    void onSend();
    bool onDetailsKeyDown(const QString& key);
    void onClose();
    void onSendEnablingTick();
    void onOpen();
    bool onKeyDown(const QString& key);
    void SendRequest(const QString& unused);

    // What the user typed.
    SupportFields Fields() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool opened_ = false;
};
