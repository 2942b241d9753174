#pragma once

#include <functional>
#include <map>
#include <utility>

namespace quorvalen {

// A value that tells its listeners when it changes to a different value. UI thread only.
template <typename T>
class ListenableValue {
public:
    using Listener = std::function<void()>;

    explicit ListenableValue(T initial = T{}) : value_(std::move(initial)) {}
    ListenableValue(const ListenableValue&) = delete;
    ListenableValue& operator=(const ListenableValue&) = delete;

    const T& value() const { return value_; }
    bool isDisposed() const { return disposed_; }

    // Ignored after dispose; notifies only when the value differs.
    void setValue(T value) {
        if (disposed_ || value == value_) return;
        value_ = std::move(value);
        notify();
    }

    // Returns the key for removeListener.
    int addListener(Listener listener) {
        if (disposed_) return 0;
        listeners_.emplace(++nextKey_, std::move(listener));
        return nextKey_;
    }
    void removeListener(int key) { listeners_.erase(key); }

    void dispose() {
        disposed_ = true;
        listeners_.clear();
    }

private:
    void notify() {
        // A listener may remove itself or others while we go through them.
        auto keys = std::map<int, bool>{};
        for (const auto& [key, listener] : listeners_) keys.emplace(key, true);
        for (const auto& [key, unused] : keys) {
            auto found = listeners_.find(key);
            if (found == listeners_.end()) continue;
            Listener copy = found->second;
            copy();
        }
    }

    T value_;
    std::map<int, Listener> listeners_;
    int nextKey_ = 0;
    bool disposed_ = false;
};

}  // namespace quorvalen
