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
    QTableView* Listbox1 = nullptr;       // the results list
    QLabel* StaticText1 = nullptr;        // "Address:"
    QLineEdit* EditField1 = nullptr;      // the read-only address field
    QPushButton* PushButton2 = nullptr;   // "Locate"
    QLabel* StaticText2 = nullptr;        // the count text
    QCheckBox* CheckBox4 = nullptr;       // "Include Subfolders"
    QMenu* ContextualMenu1 = nullptr;     // the results list's contextual menu
    QComboBox* PopupMenu1 = nullptr;      // the type filter menu
    QLabel* StaticText16 = nullptr;       // "Filter:"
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
