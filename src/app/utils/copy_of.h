#pragma once

namespace quorvalen {

// `co_return x;` with a non-const lvalue `x` moves from it: QCoro's promise takes `U&&` and moves. Returning
// `copyOf(x)` hands the promise a fresh copy, so members and shared state keep their value.
template <typename T>
T copyOf(const T& value) {
    return value;
}

}  // namespace quorvalen
