// Lets go of a value on a background thread. Freeing a list of a million rows means millions of
// small frees, a tenth of a second or more: the user-interface thread hands such lists here.
#pragma once

#include <QThreadPool>
#include <memory>
#include <type_traits>
#include <utility>

template <typename T>
void ReleaseInBackground(T&& value)
{
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
    auto holder = std::make_shared<T>(std::move(value));
    // Moved out inside the task, so the last reference is dropped there whichever thread lets go
    // of the holder last.
    QThreadPool::globalInstance()->start([holder] { [[maybe_unused]] const auto doomed = std::move(*holder); });
}
