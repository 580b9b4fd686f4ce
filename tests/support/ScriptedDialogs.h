// A dialog service for tests: dialogs answer from a script, and what was asked is recorded.
// A dialog asked for with no answer scripted counts as cancelled and is recorded as unexpected.
#pragma once

#include "DialogService.h"

#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

class ScriptedDialogs final : public DialogService {
public:
    struct SaveRequest {
        QString fileTypeName;
        QString extension;
        QString defaultName;
    };

    std::deque<std::optional<QString>> folders;    // answers of the folder dialog, in turn
    std::deque<std::optional<QString>> saveFiles;  // answers of the save dialog, in turn
    std::vector<SaveRequest> saveRequests;
    QStringList messages;
    int beeps = 0;
    int unexpected = 0;

    std::optional<QString> SelectFolder() override;
    std::optional<QString> SaveFile(const QString& fileTypeName, const QString& extension,
                                    const QString& defaultName) override;
    void MessageBox(const QString& text) override;
    void Beep() override;
};

// Installs a ScriptedDialogs for as long as it lives, then puts the previous service back.
class ScopedDialogs {
public:
    ScopedDialogs();
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

    ScriptedDialogs* operator->() const { return dialogs_; }
    ScriptedDialogs& operator*() const { return *dialogs_; }

private:
    ScriptedDialogs* dialogs_;
    std::unique_ptr<DialogService> previous_;
};
