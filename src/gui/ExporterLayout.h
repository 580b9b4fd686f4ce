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
    QLabel* kindLabel = nullptr;          // "Type:"
    QLineEdit* separatorField = nullptr;  // what joins a Text Document's columns
    QLabel* separatorLabel = nullptr;     // "Separator:"
    QPushButton* saveButton = nullptr;    // "Save", the default button
    QComboBox* kindMenu = nullptr;        // the export kind
};

namespace ExporterLayout {

inline constexpr QSize kSize{253, 179};

// Creates the controls in their design order inside the window and fixes the window's size.
ExporterControls Build(QWidget* window);

}  // namespace ExporterLayout
