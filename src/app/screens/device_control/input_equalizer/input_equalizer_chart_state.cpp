/*
 * Turns pointer events on an equalizer chart into band choices and gain changes, and works out
 * where the knob, tag and bubble belong. Presses and moves pass through plotOf, so hit tests share
 * one geometry with the value-to-height mapping. A press on the chosen knob opens a drag, moves
 * update its gain, and release commits it if it is still meant; other presses and moves pick the
 * nearest band. The inputs are replaced as a whole, and a running drag is checked against the old
 * ones first.
 */
#include "screens/device_control/input_equalizer/input_equalizer_chart_state.h"

#include <algorithm>
#include <cmath>

#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/system_view/model/via_band.h"

namespace quorvalen {

namespace {
constexpr double kKnobReach = 10;
constexpr double kNearKnobReach = 22;
constexpr double kKnobHeightReach = 30;
constexpr int kTop = 120;

// Halves go away from zero on both sides, 2.5 to 3 and -2.5 to -3, so equal drags up and down
// change the gain equally.
int roundHalfAway(double value) { return int(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5)); }
}  // namespace

QRectF chart::plotOf(QSizeF size) { return QRectF(QPointF(34, 18), QPointF(size.width() - 14, size.height() - 36)); }

// Screen y grows downward, hence the minus. In a plot with top 18 and height 200, 60 tenths lie at
// 118 - 50 = 68.
double chart::yOf(const QRectF& plot, double tenths) { return plot.center().y() - tenths / kTop * plot.height() / 2; }

double InputEqualizerChartState::bandCenterX(const InputEqualizerLayout& bandLayout, int band, double chartWidth) {
    // The height of 100 is arbitrary, as just the left edge and width are used here.
    const QRectF plot = chart::plotOf(QSizeF(chartWidth, 100));
    return plot.left() + rulerFractionOf(bandLayout.bandsHz().at(size_t(band))) * plot.width();
}

void InputEqualizerChartState::setInputs(InputEqualizerChartInputs inputs) {
    // This must run before the move below, since it compares against the old inputs. The layout is
    // compared by address, and the mark stays until the drag ends.
    if (drag_ && !drag_->noLongerMeant &&
        (!inputs.onCommit || inputs.bandLayout != inputs_.bandLayout || inputs.chosenBand != drag_->band))
        drag_->noLongerMeant = true;
    inputs_ = std::move(inputs);
}

int InputEqualizerChartState::nearestBand(QSizeF size, double x) const {
    const QRectF plot = chart::plotOf(size);
    if (plot.width() <= 0 || !inputs_.bandLayout) return inputs_.chosenBand;
    const double fraction = (x - plot.left()) / plot.width();
    int best = 0;
    double bestDistance = INFINITY;
    const auto& bands = inputs_.bandLayout->bandsHz();
    for (size_t i = 0; i < bands.size(); ++i) {
        const double distance = std::abs(rulerFractionOf(bands[i]) - fraction);
        // The strict comparison gives a tie to the earlier band.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return best;
}

bool InputEqualizerChartState::isOnChosenKnob(QPointF at, QSizeF size) const {
    if (!inputs_.bandLayout || inputs_.chosenBand >= int(inputs_.gains.size())) return false;
    const QRectF plot = chart::plotOf(size);
    const double dx = std::abs(at.x() - bandCenterX(*inputs_.bandLayout, inputs_.chosenBand, size.width()));
    const double dy = std::abs(at.y() - chart::yOf(plot, inputs_.gains[size_t(inputs_.chosenBand)]));
    if (dy > kKnobHeightReach) return false;
    // Within 10 the knob wins even if a neighbour is nearer; from there to 22 it counts just while
    // its band is the nearest.
    return dx <= kKnobReach || (dx <= kNearKnobReach && nearestBand(size, at.x()) == inputs_.chosenBand);
}

int InputEqualizerChartState::draggedGain(double y, QSizeF size) const {
    // Pixels per tenth of gain: a plot 240 high gives 1, so dragging 15 up adds 15 tenths.
    // Measuring from the press point keeps the knob from jumping when it is grabbed off centre.
    const double perTenth = chart::plotOf(size).height() / 2 / kTop;
    if (!drag_ || perTenth <= 0) return drag_ ? drag_->gain : 0;
    return std::clamp(drag_->startGain + roundHalfAway((drag_->startY - y) / perTenth), -kTop, kTop);
}

void InputEqualizerChartState::point(QPointF at, QSizeF size) {
    const int band = nearestBand(size, at.x());
    pointerAt_ = at;
    if (band == inputs_.chosenBand || !inputs_.onChoose) return;
    // The view answers with new inputs, which replace this very function.
    const auto choose = inputs_.onChoose;
    choose(band);
}

void InputEqualizerChartState::down(int pointer, QPointF at, QSizeF size) {
    // A second pointer can't take over or restart a running drag.
    if (drag_) return;
    if (inputs_.onCommit && isOnChosenKnob(at, size)) {
        const int gain = inputs_.gains[size_t(inputs_.chosenBand)];
        drag_ = Drag{pointer, inputs_.chosenBand, at.y(), gain, gain, false};
        pointerAt_ = at;
        return;
    }
    point(at, size);
}

void InputEqualizerChartState::move(int pointer, QPointF at, QSizeF size) {
    if (!drag_) return point(at, size);
    if (pointer != drag_->pointer) return;
    pointerAt_ = at;
    drag_->gain = draggedGain(at.y(), size);
}

void InputEqualizerChartState::up(int pointer) {
    if (drag_ && pointer != drag_->pointer) return;
    if (drag_ && !drag_->noLongerMeant && inputs_.onCommit && drag_->gain != drag_->startGain) {
        const Drag ended = *drag_;
        const auto commit = inputs_.onCommit;
        // The drag is cleared before the callback runs, so inputs set from inside it meet no
        // running drag; the copies above outlive the reset.
        lift();
        commit(ended.band, ended.gain);
        return;
    }
    lift();
}

void InputEqualizerChartState::cancel(int pointer) {
    if (drag_ && pointer != drag_->pointer) return;
    lift();
}

void InputEqualizerChartState::lift() {
    pointerAt_.reset();
    drag_.reset();
}

InputEqualizerChartState::Shown InputEqualizerChartState::tagValue() const {
    if (const Drag* meant = meantDrag()) return {meant->band, meant->gain, true};
    return bubbleValue();
}

InputEqualizerChartState::Shown InputEqualizerChartState::bubbleValue() const {
    const int band = inputs_.chosenBand;
    if (auto way = inputs_.onTheWay.find(band); way != inputs_.onTheWay.end()) return {band, way->second, true};
    return {band, band < int(inputs_.gains.size()) ? inputs_.gains[size_t(band)] : 0, false};
}

double InputEqualizerChartState::bubbleTop(double knobY) {
    const double top = knobY - 70;
    return top < 0 ? knobY + 22 : top;
}

double InputEqualizerChartState::tagTop(double pointerY, double height) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    return std::clamp(pointerY - 92, -36.0, std::max(-36.0, height));
}

double InputEqualizerChartState::alignmentAt(double x, double width) {
    // Avoids a division by zero; otherwise x 75 in width 300 gives -0.5.
    if (width <= 0) return 0;
    return std::clamp(2 * x / width - 1, -1.0, 1.0);
}

std::vector<std::pair<int, int>> InputEqualizerChartState::pendingByBand() const {
    std::vector<std::pair<int, int>> items;
    const Drag* meant = meantDrag();
    for (const auto& [band, target] : inputs_.onTheWay)
        if (!meant || band != inputs_.chosenBand) items.emplace_back(band, target);
    // A meant drag's band equals the chosen band, because setInputs ends the meaning of a drag
    // once they differ.
    if (meant) items.emplace_back(inputs_.chosenBand, meant->gain);
    return items;
}

}  // namespace quorvalen
