/*
 * Runs a coroutine task from ordinary test code by awaiting it in a small runner coroutine and
 * turning the Qt event loop until that reports its end.
 */
#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace quorvalen::testing {

// Runs a task that needs no timers to its end and gives its result or rethrows its error.
template <typename T>
T runTask(QCoro::Task<T> task) {
    // An optional cannot hold void, so a bool takes its place.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    // Captures nothing: the closure dies with this statement, while parameters live on in the
    // coroutine.
    auto runner = [](QCoro::Task<T> t, auto& value, std::exception_ptr& error, bool& done) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                value = true;
            } else {
                value = co_await std::move(t);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }(std::move(task), value, error, done);
    // processEvents() does not wait, so 100 passes may be over in an instant.
    for (int i = 0; i < 100 && !done; ++i) QCoreApplication::processEvents();
    if (!done) throw std::logic_error("the task did not end");
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

}  // namespace quorvalen::testing
