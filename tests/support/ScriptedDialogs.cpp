/*
 * Each dialog call takes the next scripted answer from its own queue, and SaveFile also records
 * what was asked. Messages are stored and beeps are counted.
 */
#include "ScriptedDialogs.h"

namespace {
std::optional<QString> TakeAnswer(std::deque<std::optional<QString>>& answers, int& unexpected)
{
    if (answers.empty()) {
        ++unexpected;
        return std::nullopt;
    }
    // A nullopt entry is a scripted cancel: it is used up like a chosen answer and returns
    // nullopt, but it does not count as unexpected.
    const bool chosen = answers.front().has_value();
    const QString value = answers.front().value_or(QString());
    answers.pop_front();
    return chosen ? std::optional<QString>(value) : std::nullopt;
}
}  // namespace

std::optional<QString> ScriptedDialogs::SelectFolder()
{
    return TakeAnswer(folders, unexpected);
}

std::optional<QString> ScriptedDialogs::SaveFile(const QString& fileTypeName, const QString& extension,
                                                 const QString& defaultName)
{
    saveRequests.push_back({fileTypeName, extension, defaultName});
    return TakeAnswer(saveFiles, unexpected);
}

void ScriptedDialogs::MessageBox(const QString& text)
{
    messages.append(text);
}

void ScriptedDialogs::Beep()
{
    ++beeps;
}

ScopedDialogs::ScopedDialogs()
{
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The raw pointer is taken before ownership moves into the dialog service, so tests can still
    // reach the scripted instance.
    dialogs_ = dialogs.get();
    previous_ = SetDialogService(std::move(dialogs));
}

ScopedDialogs::~ScopedDialogs()
{
    // Putting the previous service back ends the scripted one's time as the installed service.
    SetDialogService(std::move(previous_));
}
