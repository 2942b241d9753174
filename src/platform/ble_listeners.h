#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ble_central.h"

namespace quorvalen::platform {

// The listeners of one event stream of a central. A listener removed while the stream is being
// delivered is not called any more.
template <typename F>
class BleListeners {
public:
    BleSubscription add(F listener) {
        const int id = state_->next++;
        state_->entries.emplace(id, std::move(listener));
        std::weak_ptr<State> weak = state_;
        return BleSubscription([weak, id] {
            if (auto alive = weak.lock()) alive->entries.erase(id);
        });
    }

    template <typename Call>
    void forEach(Call call) const {
        std::vector<int> ids;
        for (const auto& [id, entry] : state_->entries) ids.push_back(id);
        for (int id : ids) {
            const auto it = state_->entries.find(id);
            if (it == state_->entries.end()) continue;
            F entry = it->second;
            call(entry);
        }
    }

private:
    struct State {
        std::map<int, F> entries;
        int next = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quorvalen::platform
