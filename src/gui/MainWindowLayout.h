// The main window's fixed design: its size, and each control with its place, text and the window
// edges it is locked to.
#pragma once

#include <QSize>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QWidget;

struct MainWindowControls {
    QTableView* resultsList = nullptr;       // the results, with their check boxes
    QLabel* addressLabel = nullptr;          // "Address:"
    QLineEdit* addressField = nullptr;       // the chosen folder, read-only
    QPushButton* locateButton = nullptr;     // "Locate"
    QLabel* countText = nullptr;             // "<n> file(s)" once a scan is counted
    QCheckBox* includeSubfolders = nullptr;  // "Include Subfolders"
    QMenu* checkMarksMenu = nullptr;         // the list's contextual menu: set, clear, invert the checks
    QComboBox* filterMenu = nullptr;         // the type filter
    QLabel* filterLabel = nullptr;           // "Filter:"
};

namespace MainWindowLayout {

inline constexpr QSize kSize{774, 670};
inline constexpr QSize kMaximumSize{32000, 32000};
inline constexpr std::array<int, 5> kColumnWidths = {30, -1, 65, -1, 55};  // -1: shares the width left

// The list's design column widths for this much width: the fixed columns as designed, and what is
// left shared by Name and Path.
std::array<int, 5> ColumnWidths(int available);

// Creates the controls in their design order inside the content widget, which takes the design
// size as its minimum.
MainWindowControls Build(QWidget* content);

}  // namespace MainWindowLayout
