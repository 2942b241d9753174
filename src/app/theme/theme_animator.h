#pragma once

#include <QObject>

#include "core/time/scheduler.h"
#include "theme/app_theme.h"

namespace quorvalen {

// Moves the displayed theme to a new one over 200 ms (at once with animations off), on the
// scheduler's clock.
class ThemeAnimator : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kDuration{200};
    static constexpr Millis kFrame{16};

    ThemeAnimator(Scheduler& scheduler, AppThemeData initial);
    ~ThemeAnimator() override;

    const AppThemeData& current() const { return current_; }
    const AppThemeData& target() const { return to_; }
    bool animating() const { return ticker_.active(); }
    void animateTo(const AppThemeData& target);

signals:
    void themeChanged();

private:
    void scheduleStep();
    void step();

    Scheduler& scheduler_;
    AppThemeData current_;
    AppThemeData from_;
    AppThemeData to_;
    Millis start_{0};
    TimerHandle ticker_;
};

}  // namespace quorvalen
