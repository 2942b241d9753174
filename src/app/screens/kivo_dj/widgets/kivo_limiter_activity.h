#pragma once

#include <QObject>
#include <QPointer>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/state/limiter_reading_holder.h"

namespace quorvalen {

// Turns the limiter readings into a reduction fraction 0..1 and an amber light that stays lit for
// the hold after the last reading in which the limiter acted.
class KivoLimiterActivity : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kHold{1000};

    KivoLimiterActivity(LimiterReadingHolder& readings, Scheduler& scheduler, QObject* parent = nullptr);
    ~KivoLimiterActivity() override;

    double reductionFraction() const { return reductionFraction_; }
    bool amberLit() const { return amberLit_; }

    // 1 - 10^(-r/20) of the gain reduction r in dB, 0 when r is not above 0.
    static double reductionFractionOf(const LimiterReading& reading);
    static bool acts(const LimiterReading& reading) { return reading.gainReductionDb > 0; }

    void dispose();

signals:
    void changed();

private:
    void onReading();
    void light();

    QPointer<LimiterReadingHolder> readings_;
    Scheduler& scheduler_;
    TimerHandle hold_;
    double reductionFraction_ = 0;
    bool amberLit_ = false;
};

}  // namespace quorvalen
