// The Software Update window's fixed design: its size, and each control with its place and text.
// No control is locked to a window edge, and the window cannot be resized.
#pragma once

#include <QSize>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

struct AutoUpdateWindowControls {
    QLabel* messageDisplay = nullptr;     // "Update Available!"
    QLabel* detailDisplay = nullptr;      // the offer, set by Init
    QProgressBar* progressBar = nullptr;  // how much of the package has come
    QPushButton* actionButton = nullptr;  // "Update", the default button
};

namespace AutoUpdateWindowLayout {

inline constexpr QSize kSize{408, 172};

// Creates the controls in their design order inside the window and fixes the window's size.
AutoUpdateWindowControls Build(QWidget* window);

}  // namespace AutoUpdateWindowLayout
