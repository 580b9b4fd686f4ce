// Every dialog the program shows goes through this one service, so that tests can answer the
// dialogs in advance and no test ever waits on a real one.
#pragma once

#include <QString>
#include <memory>
#include <optional>

class DialogService {
public:
    virtual ~DialogService() = default;

    // The folder dialog: the chosen folder's path, or nothing when the user cancels.
    virtual std::optional<QString> SelectFolder() = 0;
    // The save dialog for a file type (its name and extension, ".xls"), proposing a file name:
    // the chosen file's path, or nothing when the user cancels.
    virtual std::optional<QString> SaveFile(const QString& fileTypeName, const QString& extension,
                                            const QString& defaultName) = 0;
    // A modal message box with one text.
    virtual void MessageBox(const QString& text) = 0;
    virtual void Beep() = 0;
};

// The service in use. Until one is set, every dialog is cancelled and messages go nowhere.
DialogService& Dialogs();

// Installs a service and returns the one it replaces.
std::unique_ptr<DialogService> SetDialogService(std::unique_ptr<DialogService> service);
