#pragma once

#include <QList>
#include <functional>

#include "core/async/listenable_value.h"

namespace quorvalen {

// Listeners kept on the desk controller's holders, all removed together at the latest when this
// goes. The holders must outlive it.
class KivoHolderListeners {
public:
    KivoHolderListeners() = default;
    KivoHolderListeners(const KivoHolderListeners&) = delete;
    KivoHolderListeners& operator=(const KivoHolderListeners&) = delete;
    ~KivoHolderListeners() { clear(); }

    template <typename T>
    void follow(ListenableValue<T>& holder, std::function<void()> onChange) {
        const int key = holder.addListener(std::move(onChange));
        removals_.append([&holder, key] { holder.removeListener(key); });
    }

    void clear() {
        for (const auto& remove : removals_) remove();
        removals_.clear();
    }

private:
    QList<std::function<void()>> removals_;
};

}  // namespace quorvalen
