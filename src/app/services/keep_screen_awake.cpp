#include "services/keep_screen_awake.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorvalen {

namespace {

class DesktopKeepScreenAwake : public KeepScreenAwake {
public:
    QCoro::Task<void> enable() override {
#ifdef _WIN32
        SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
#endif
        enabled_ = true;
        co_return;
    }
    QCoro::Task<void> disable() override {
#ifdef _WIN32
        SetThreadExecutionState(ES_CONTINUOUS);
#endif
        enabled_ = false;
        co_return;
    }
    bool isEnabled() const override { return enabled_; }

private:
    bool enabled_ = false;
};

}  // namespace

std::shared_ptr<KeepScreenAwake> KeepScreenAwake::desktop() { return std::make_shared<DesktopKeepScreenAwake>(); }

}  // namespace quorvalen
