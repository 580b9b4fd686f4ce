/*
 * Keeps one process-wide dialog service. It starts as NoDialogs, which cancels every dialog and
 * ignores messages and beeps. SetDialogService swaps in another and hands back the old one.
 */
#include "DialogService.h"

namespace {

class NoDialogs final : public DialogService {
public:
    std::optional<QString> SelectFolder() override { return std::nullopt; }
    std::optional<QString> SaveFile(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    void MessageBox(const QString&) override {}
    void Beep() override {}
};

std::unique_ptr<DialogService>& Current()
{
    static std::unique_ptr<DialogService> service = std::make_unique<NoDialogs>();
    return service;
}

}  // namespace

DialogService& Dialogs()
{
    return *Current();
}

std::unique_ptr<DialogService> SetDialogService(std::unique_ptr<DialogService> service)
{
    // A null service would make Dialogs() dereference null, so it becomes NoDialogs.
    if (!service)
        service = std::make_unique<NoDialogs>();
    // std::exchange returns the previous owner, so a caller can reinstall it afterwards.
    return std::exchange(Current(), std::move(service));
}
