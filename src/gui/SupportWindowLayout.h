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
    QPushButton* PushButton1 = nullptr;   // "Send", the default button
    QLineEdit* EditField1 = nullptr;      // the e-mail field
    QLabel* StaticText3 = nullptr;        // "Email:"
    QComboBox* PopupMenu1 = nullptr;      // the request type
    QLabel* StaticText1 = nullptr;        // "Type:"
    QLabel* StaticText4 = nullptr;        // "Details:"
    QPlainTextEdit* EditField3 = nullptr; // the details field
    QPushButton* PushButton2 = nullptr;   // "Close"
    QLineEdit* EditField2 = nullptr;      // the name field
    QLabel* StaticText6 = nullptr;        // "Name:"
    QTimer* Timer1 = nullptr;             // enables "Send" once a second
};

namespace SupportWindowLayout {

inline constexpr QSize kSize{371, 358};

// Creates the controls in their design order inside the window and fixes the window's size. The
// timer is made but not started.
SupportWindowControls Build(QWidget* window);

}  // namespace SupportWindowLayout
