/*
 * Follows a limiter reading holder and announces changes through changed(). Each reading updates
 * the fraction and, when the limiter acts, light() restarts the hold whose expiry puts the amber
 * light out.
 */
#include "screens/kivo_dj/widgets/kivo_limiter_activity.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

KivoLimiterActivity::KivoLimiterActivity(LimiterReadingHolder& readings, Scheduler& scheduler, QObject* parent)
    : QObject(parent), readings_(&readings), scheduler_(scheduler) {
    reductionFraction_ = reductionFractionOf(readings.value());
    if (acts(readings.value())) light();
    connect(&readings, &LimiterReadingHolder::changed, this, &KivoLimiterActivity::onReading);
}

KivoLimiterActivity::~KivoLimiterActivity() { hold_.cancel(); }

double KivoLimiterActivity::reductionFractionOf(const LimiterReading& reading) {
    const double r = reading.gainReductionDb;
    // Written as a negation so that NaN gives 0 too. For 6 dB the result is 1 - 10^-0.3, about
    // 0.5.
    if (!(r > 0)) return 0;
    return std::clamp(1 - std::pow(10.0, -r / 20), 0.0, 1.0);
}

void KivoLimiterActivity::onReading() {
    if (!readings_) return;
    const LimiterReading& reading = readings_->value();
    const double fraction = reductionFractionOf(reading);
    // Judged before the fields are updated. An equal acting reading while the light is on restarts
    // the hold without a signal.
    const bool change = fraction != reductionFraction_ || (acts(reading) && !amberLit_);
    reductionFraction_ = fraction;
    if (acts(reading)) light();
    if (change) emit changed();
}

void KivoLimiterActivity::light() {
    amberLit_ = true;
    // The running hold goes first, or its earlier expiry would put the light out too soon.
    hold_.cancel();
    QPointer<KivoLimiterActivity> self(this);
    hold_ = scheduler_.singleShot(kHold, [self] {
        if (!self) return;
        self->amberLit_ = false;
        emit self->changed();
    });
}

// Ends all signals: the readings are disconnected and a pending hold is cancelled, so amberLit_
// keeps its last value.
void KivoLimiterActivity::dispose() {
    if (readings_) disconnect(readings_, nullptr, this, nullptr);
    readings_ = nullptr;
    hold_.cancel();
}

}  // namespace quorvalen
