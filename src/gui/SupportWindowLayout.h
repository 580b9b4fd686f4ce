// The support window's fixed design: its size, and each control with its place and text. No
// control is locked to a window edge, and the window cannot be resized.
#pragma once

#include <QSize>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;

struct SupportWindowControls {
    QPushButton* sendButton = nullptr;       // "Send", the default button
    QLineEdit* emailField = nullptr;         // the sender's e-mail address
    QLabel* emailLabel = nullptr;            // "Email:"
    QComboBox* typeMenu = nullptr;           // the request type
    QLabel* typeLabel = nullptr;             // "Type:"
    QLabel* detailsLabel = nullptr;          // "Details:"
    QPlainTextEdit* detailsField = nullptr;  // what the user has to report
    QPushButton* closeButton = nullptr;      // "Close"
    QLineEdit* nameField = nullptr;          // the sender's name
    QLabel* nameLabel = nullptr;             // "Name:"
    QTimer* sendEnablingTimer = nullptr;     // enables "Send" once a second
};

namespace SupportWindowLayout {

inline constexpr QSize kSize{371, 358};

// Creates the controls in their design order inside the window and fixes the window's size. The
// timer is made but not started.
SupportWindowControls Build(QWidget* window);

}  // namespace SupportWindowLayout
