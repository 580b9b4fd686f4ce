// The About window's fixed design: its size, the five lines of text and the three canvases, each
// with its place. No control is locked to a window edge, and the window cannot be resized.
#pragma once

#include <QSize>

class Canvas;
class QLabel;
class QWidget;

struct AboutControls {
    QLabel* buildDateText = nullptr;    // the build date
    QLabel* productNameText = nullptr;  // the product name, bold
    QLabel* versionText = nullptr;      // the version
    QLabel* rightsNotice = nullptr;     // the rights notice, a link to the web site
    QLabel* websiteAddress = nullptr;   // the web address, a link to its shorter form
    Canvas* numbersPicture = nullptr;   // the picture "numbers"
    Canvas* toooPicture = nullptr;      // the picture "tooo"
    Canvas* file128Picture = nullptr;   // the picture "file128"
};

namespace AboutLayout {

inline constexpr QSize kSize{305, 288};

// Creates the controls in their design order inside the window and fixes the window's size. Each
// canvas gets its picture as it is created, so the first window of a run loads the pictures; a
// picture that fails to load ends the building with the failure.
AboutControls Build(QWidget* window);

}  // namespace AboutLayout
