#pragma once

#include <optional>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/services/kivo_utc_time.h"

namespace quorvalen {

// The previous session's mark as the desk shows it: none when there is nothing to show.
struct KivoPreviousSession {
    std::optional<KivoTime> time;
    std::optional<int> reason;
    friend bool operator==(const KivoPreviousSession&, const KivoPreviousSession&) = default;
};

class KivoPreviousSessionReading : public ListenableValue<KivoPreviousSession> {
public:
    void show(KivoTime time, std::optional<int> reason) { setValue({time, reason}); }
    void dismiss() { setValue({}); }
};

}  // namespace quorvalen
