#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <utility>

// Runs one blocking call (a mail session step) on a worker thread while this thread keeps
// dispatching events, so every window repaints and stays usable while the network waits.
// An exception thrown by the call is rethrown here, on the calling thread.
void runOffUiThread(const std::function<void()>& call);

template <class F>
auto callOffUiThread(F&& call) -> decltype(call()) {
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>) {
        runOffUiThread(std::forward<F>(call));
    } else {
        std::optional<Result> result;
        runOffUiThread([&] { result.emplace(call()); });
        return std::move(*result);
    }
}
