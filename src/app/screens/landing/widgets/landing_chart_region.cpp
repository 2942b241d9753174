/*
 * Shows either one unified chart or a magnitude chart above a phase chart, and keeps the cursor
 * overlays and an optional notice on them. A rebuild stores the inputs, makes a chart builder from
 * them and fills only the panels that are visible. Touches on the panels are passed on with the
 * cursor controller, and its changed signal leads to refreshCursorOverlays, which reuses the
 * stored builder and inputs to replace just the overlays. Both must therefore stay in place
 * between rebuilds.
 */
#include "screens/landing/widgets/landing_chart_region.h"

#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "screens/landing/charts/chart_actions.h"
#include "screens/landing/charts/chart_cursor_controller.h"
#include "screens/landing/coherence_band_tracker.h"
#include "screens/landing/widgets/chart_visibility_toggle.h"
#include "theme/app_theme.h"
#include "utils/landing_texts.h"

namespace quorvalen {

namespace {
// The card's top for each kind of chart. The larger one belongs to the unified panel, the only one
// that carries the toggle row.
constexpr double kUnifiedCardTop = 56.0;
constexpr double kDualCardTop = 8.0;

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The unified chart asks for degree labels and the separate phase chart does not, which leaves
// labelFor empty there.
ChartAxisOverlayScale phaseAxis(bool degreeLabels) {
    ChartAxisOverlayScale scale{-180.0, 180.0, 90.0, {}};
    if (degreeLabels) {
        scale.labelFor = [](double tick) -> std::optional<QString> {
            // Going through an integer drops the sign of a negative zero: a tick of -0.2 reads
            // "0°", and 89.9999 reads "90°".
            return QString::number(static_cast<qlonglong>(std::round(tick))) + QStringLiteral("°");
        };
    }
    return scale;
}
}  // namespace

// The cursor controller is held by reference and used on every rebuild, so it must outlive those
// calls.
LandingChartRegion::LandingChartRegion(Scheduler& scheduler, CoherenceBandTracker& overlayTracker,
                                       CoherenceBandTracker& blankingTracker, ChartCursorController& cursor,
                                       LandingChartRegionActions actions, QWidget* parent)
    : QWidget(parent),
      overlayTracker_(overlayTracker),
      blankingTracker_(blankingTracker),
      cursor_(cursor),
      actions_(std::move(actions)) {
    setObjectName(QStringLiteral("landing_chart_region"));
    unified_ = new ChartPanel(scheduler, QStringLiteral("unified_chart_panel"), this);
    magnitude_ = new ChartPanel(scheduler, QStringLiteral("magnitude_chart_panel"), this);
    phase_ = new ChartPanel(scheduler, QStringLiteral("phase_chart_panel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // All three panels share one column; hidden ones take no room, so switching modes needs
    // visibility changes only. The final stretch takes spare height and keeps the charts at the
    // top.
    layout->addWidget(unified_);
    layout->addWidget(magnitude_);
    layout->addWidget(phase_);
    layout->addStretch(1);

    // The panels keep this callback, so it holds a guarded pointer: once the controller is
    // destroyed, touches do nothing.
    QPointer<ChartCursorController> target(&cursor_);
    const auto touch = [target](const LineChartTouchEvent& event, std::optional<double> x) {
        if (target) ChartActions::onChartTouch(*target, event, x);
    };
    for (ChartPanel* panel : {unified_, magnitude_, phase_}) panel->setOnChartTouch(touch);
    unified_->setAxisActions(actions_.axis);
    magnitude_->setAxisActions(actions_.axis);

    toggles_ = new ChartVisibilityToggleRow;
    unified_->setTopOverlay(toggles_);
    // Copies the action into the slot and ignores a click when the action is empty.
    auto forward = [](const std::function<void()>& action) {
        return [action] {
            if (action) action();
        };
    };
    connect(toggles_->magnitude(), &QAbstractButton::clicked, this, forward(actions_.onToggleMagnitude));
    connect(toggles_->coherence(), &QAbstractButton::clicked, this, forward(actions_.onToggleCoherence));
    connect(toggles_->phase(), &QAbstractButton::clicked, this, forward(actions_.onTogglePhase));
    connect(&cursor_, &ChartCursorController::changed, this, &LandingChartRegion::refreshCursorOverlays);
    // Nothing is shown until the first rebuild has chosen a mode and supplied data.
    unified_->hide();
    magnitude_->hide();
    phase_->hide();
    // The notice is not part of the layout, so placeNotice has to set its geometry by hand.
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("landing_chart_notice"));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    // Lets presses pass through to the chart underneath.
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The charts keep the dark look in every theme.
    notice_->setStyleSheet(QStringLiteral("QLabel { color: rgba(255, 255, 255, 0.9); font-size: 14px; font-weight: 600; }"));
    notice_->hide();
}

void LandingChartRegion::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeNotice();
}

// Centred over the chart that shows the magnitude.
void LandingChartRegion::placeNotice() {
    // Before the first rebuild there are no inputs, and resizing can already bring control here.
    const bool shown = inputs_ && inputs_->notice;
    notice_->setVisible(shown);
    if (!shown) return;
    notice_->setText(*inputs_->notice);
    const ChartPanel* panel = inputs_->showUnifiedChart ? unified_ : magnitude_;
    // Inset by 48 on each side: a panel of 800 by 400 leaves 704 by 304 for the text.
    notice_->setGeometry(panel->geometry().adjusted(48, 48, -48, -48));
    notice_->raise();
}

// Joins the mode, the three curve switches and the smoothing into one string for the unified
// panel. New chart data or axis limits alone leave it unchanged.
QString LandingChartRegion::unifiedSignature(const LandingChartRegionInputs& inputs) {
    const LandingChartState& s = inputs.state;
    return QStringLiteral("mode:") + QString::fromStdString(storedName(inputs.analysisMode)) + QStringLiteral(";mag:") +
           flag(s.showMagnitude) + QStringLiteral(";phase:") + flag(s.showPhase) + QStringLiteral(";coh:") +
           flag(s.showCoherence) + QStringLiteral(";smooth:") + QString::number(s.smoothingDivisions);
}

void LandingChartRegion::rebuild(LandingChartRegionInputs inputs) {
    // Stored first, because the builder, the signature and the notice below all read from inputs_.
    inputs_ = std::move(inputs);
    // The theme may be absent; the builder is then given a null colour pointer.
    const AppThemeData* theme = findThemeData(this);
    builder_ = ChartActions::buildChartBuilder(inputs_->state, overlayTracker_, blankingTracker_,
                                               inputs_->hideMagnitudeLowCoherence, theme ? &theme->colors : nullptr);
    const LandingChartState& s = builder_->state();
    const ChartAxisOverlayScale magnitudeAxis{s.axisMinDb, s.axisMaxDb, 5.0, {}};
    const bool unified = inputs_->showUnifiedChart;
    // Exactly one arrangement is visible. The hidden panels keep the inputs they last had until a
    // rebuild in their mode replaces them.
    unified_->setVisible(unified);
    magnitude_->setVisible(!unified);
    phase_->setVisible(!unified);
    if (unified) {
        toggles_->magnitude()->setOn(s.showMagnitude);
        toggles_->magnitude()->setColor(s.magnitudeColor);
        toggles_->magnitude()->setLabel(LandingTexts::magnitudeTitle());
        toggles_->coherence()->setOn(s.showCoherence);
        toggles_->coherence()->setLabel(LandingTexts::chartCursorCoherenceLabel());
        toggles_->phase()->setOn(s.showPhase);
        toggles_->phase()->setColor(s.phaseColor);
        toggles_->phase()->setLabel(LandingTexts::phaseTitle());
        unified_->setInputs({QString(), builder_->buildUnifiedChartData(), inputs_->unifiedHeight, magnitudeAxis,
                             phaseAxis(true), unifiedSignature(*inputs_),
                             ChartActions::buildCursorOverlay(*builder_, cursor_, LandingChartDisplayMode::unified,
                                                              kUnifiedCardTop)});
    } else {
        // Each separate panel has one axis, so the second axis and the signature are left out.
        magnitude_->setInputs({LandingTexts::magnitudeTitle(), builder_->buildMagnitudeChartData(),
                               inputs_->dualHeights.magnitude, magnitudeAxis, std::nullopt, std::nullopt,
                               ChartActions::buildCursorOverlay(*builder_, cursor_, LandingChartDisplayMode::magnitude,
                                                                kDualCardTop)});
        phase_->setInputs({LandingTexts::phaseTitle(), builder_->buildPhaseChartData(), inputs_->dualHeights.phase,
                           phaseAxis(false), std::nullopt, std::nullopt,
                           ChartActions::buildCursorOverlay(*builder_, cursor_, LandingChartDisplayMode::phase,
                                                            kDualCardTop)});
    }
    placeNotice();
}

void LandingChartRegion::refreshCursorOverlays() {
    // The controller can signal a change before the first rebuild, when there is no builder to
    // make an overlay from.
    if (!builder_ || !inputs_) return;
    if (inputs_->showUnifiedChart) {
        unified_->setCursorOverlay(
            ChartActions::buildCursorOverlay(*builder_, cursor_, LandingChartDisplayMode::unified, kUnifiedCardTop));
        return;
    }
    magnitude_->setCursorOverlay(
        ChartActions::buildCursorOverlay(*builder_, cursor_, LandingChartDisplayMode::magnitude, kDualCardTop));
    phase_->setCursorOverlay(
        ChartActions::buildCursorOverlay(*builder_, cursor_, LandingChartDisplayMode::phase, kDualCardTop));
}

}  // namespace quorvalen
