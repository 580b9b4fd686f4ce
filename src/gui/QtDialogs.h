// The dialog service of the running program: Qt's own dialogs.
#pragma once

#include "DialogService.h"

class QtDialogs final : public DialogService {
public:
    std::optional<QString> SelectFolder() override;
    std::optional<QString> SaveFile(const QString& fileTypeName, const QString& extension,
                                    const QString& defaultName) override;
    void MessageBox(const QString& text) override;
    void Beep() override;
};
