// The dialog service of the running program: Qt's own dialogs.
#pragma once

#include "DialogService.h"

#include <memory>

class QMessageBox;

class QtDialogs final : public DialogService {
public:
    // The box MessageBox runs. Its text is plain text whatever it holds: markup in a text the
    // user typed is shown, never obeyed (a picture of it would be read from disk at every paint).
    // A text too long for the screen is shown with its middle elided, so that the box stays on it.
    static std::unique_ptr<QMessageBox> BuildMessageBox(const QString& text);

    std::optional<QString> SelectFolder() override;
    std::optional<QString> SaveFile(const QString& fileTypeName, const QString& extension,
                                    const QString& defaultName) override;
    void MessageBox(const QString& text) override;
    void Beep() override;
};
