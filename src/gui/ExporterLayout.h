// The Export window's fixed design: its size, and each control with its place and text. No
// control is locked to a window edge, and the window cannot be resized.
#pragma once

#include <QSize>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

struct ExporterControls {
    QLabel* StaticText1 = nullptr;       // "Type:"
    QLineEdit* EditField1 = nullptr;     // the separator field
    QLabel* StaticText2 = nullptr;       // "Separator:"
    QPushButton* PushButton1 = nullptr;  // "Save", the default button
    QComboBox* PopupMenu1 = nullptr;     // the kind menu
};

namespace ExporterLayout {

inline constexpr QSize kSize{253, 179};

// Creates the controls in their design order inside the window and fixes the window's size.
ExporterControls Build(QWidget* window);

}  // namespace ExporterLayout
