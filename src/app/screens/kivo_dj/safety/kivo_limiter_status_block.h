#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/state/limiter_reading_holder.h"

class QLabel;

namespace quorvalen {

class KivoLimiterActivity;
class KivoReductionBar;

// The limiter's line in the sound state panel: "working" or "idle", the reduction bar and the
// ceiling caption, over an activity of its own.
class KivoLimiterStatusBlock : public QWidget {
    Q_OBJECT
public:
    KivoLimiterStatusBlock(LimiterReadingHolder& readings, Scheduler& scheduler, QWidget* parent = nullptr);
    ~KivoLimiterStatusBlock() override;

    // Follows other readings with a new activity.
    void setReadings(LimiterReadingHolder& readings);
    const KivoLimiterActivity& activity() const { return *activity_; }
    QLabel* stateWord() const { return state_; }
    KivoReductionBar* bar() const { return bar_; }

private:
    void follow();

    Scheduler& scheduler_;
    std::unique_ptr<KivoLimiterActivity> activity_;
    QWidget* line_;
    QLabel* state_;
    KivoReductionBar* bar_;
};

}  // namespace quorvalen
