/*
 * Keeps the cursor frequency together with a small touch state machine. A down event opens a touch
 * and remembers the frequency, a cancel while it is open brings that frequency back, and the other
 * events move the cursor, end the touch or both. Changes pass through set, which stores the value
 * before it emits.
 */
#include "screens/landing/charts/chart_cursor_controller.h"

#include <cmath>

namespace quorvalen {

void ChartCursorController::set(std::optional<double> frequencyHz) {
    if (frequencyHz == frequencyHz_) return;
    frequencyHz_ = frequencyHz;
    emit changed();
}

void ChartCursorController::moveTo(std::optional<double> frequencyHz) {
    if (!frequencyHz || !std::isfinite(*frequencyHz) || !(*frequencyHz > 0.0)) return;
    set(frequencyHz);
}

void ChartCursorController::close() {
    // Reset before set emits, so slots see a closed touch and a later cancel cannot bring the
    // cursor back.
    touchOpen_ = false;
    restoreFrequencyHz_.reset();
    set(std::nullopt);
}

void ChartCursorController::handleTouch(LineChartTouchKind kind, std::optional<double> frequencyHz) {
    switch (kind) {
    case LineChartTouchKind::tapDown:
    case LineChartTouchKind::panDown:
        // When tapDown and panDown both arrive, only the first saves the frequency; the second
        // would save the already moved one.
        if (!touchOpen_) {
            touchOpen_ = true;
            restoreFrequencyHz_ = frequencyHz_;
        }
        moveTo(frequencyHz);
        return;
    case LineChartTouchKind::tapUp:
    case LineChartTouchKind::longPressStart:
    case LineChartTouchKind::panStart:
        moveTo(frequencyHz);
        // From here a later cancel finds no open touch and leaves the cursor where it is.
        touchOpen_ = false;
        return;
    case LineChartTouchKind::panUpdate:
    case LineChartTouchKind::longPressMoveUpdate:
        moveTo(frequencyHz);
        return;
    case LineChartTouchKind::panEnd:
    case LineChartTouchKind::longPressEnd:
        touchOpen_ = false;
        return;
    case LineChartTouchKind::tapCancel:
    case LineChartTouchKind::panCancel:
        if (!touchOpen_) return;
        touchOpen_ = false;
        set(restoreFrequencyHz_);
        return;
    }
}

}  // namespace quorvalen
