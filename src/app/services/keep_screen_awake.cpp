#include "services/keep_screen_awake.h"

// Windows keeps the display on through the thread's execution state; other desktops through their screen saver
// service (screen_saver_keep_awake.cpp).
#ifdef _WIN32
#include <windows.h>

namespace quorvalen {

namespace {

class DesktopKeepScreenAwake : public KeepScreenAwake {
public:
    QCoro::Task<void> enable() override {
        SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
        enabled_ = true;
        co_return;
    }
    QCoro::Task<void> disable() override {
        SetThreadExecutionState(ES_CONTINUOUS);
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

#endif
