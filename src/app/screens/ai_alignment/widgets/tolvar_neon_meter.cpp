/*
 * Reduces a microphone level frame to a fill share and two flags and hands them to the logo below
 * a caption. setFrame gets them from the static readingOf, which needs no widget. The caption
 * waits for a theme, and each resize works the geometry out by hand.
 */
#include "screens/ai_alignment/widgets/tolvar_neon_meter.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/neon_logo.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "utils/vu_levels.h"

namespace quorvalen {

namespace {
constexpr int kMeterGap = 8;
constexpr double kWeakBelowDbfs = -50.0;
}  // namespace

TolvarNeonMeter::Reading TolvarNeonMeter::readingOf(const std::optional<AlignmentLevelFrame>& frame) {
    const double gated = applyVuNoiseGateDbfs(frame ? frame->measurementDbfs : -60.0);
    Reading reading;
    reading.share = fractionOf(gated);
    reading.hot = zoneForDbfs(gated) == VuZone::red || (frame && frame->clipped);
    // Both bounds are strict: a gated level of -55 is weak, -60 and -50 are not.
    reading.weak = gated > -60.0 && gated < kWeakBelowDbfs;
    return reading;
}

TolvarNeonMeter::TolvarNeonMeter(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), label_(new QLabel(this)), logo_(new NeonLogo(scheduler, this)) {
    setObjectName("ai_capture_vu");
    logo_->setObjectName("ai_capture_vu_logo");
    label_->setAlignment(Qt::AlignCenter);
    setMinimumHeight(40);
    applyLook();
}

void TolvarNeonMeter::setFrame(const std::optional<AlignmentLevelFrame>& frame) {
    const Reading reading = readingOf(frame);
    logo_->setInputs(reading.share, reading.hot, reading.weak);
}

void TolvarNeonMeter::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
}

void TolvarNeonMeter::applyLook() {
    // Without a theme there are no colours to use; changeEvent tries again on a parent or palette
    // change.
    if (!findThemeData(this)) return;
    label_->setText(pickFor(this, "Microphone", "Micrófono", "Microfone"));
    applyTextStyle(label_, AppTypography::labelCompact(QuorvalenTheme::of(this).textSecondary));
}

void TolvarNeonMeter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int labelHeight = label_->sizeHint().height();
    const double room = std::max(0, height() - labelHeight - kMeterGap);
    // The tightest of three limits wins: the widget's width, kMaxWidth, and what the height below
    // the label allows at the logo's aspect. A widget 400 wide with height to spare gives 360 and
    // a left of 20.
    const double width = std::min({double(this->width()), double(kMaxWidth), room * NeonLogo::kAspect});
    const double logoHeight = width / NeonLogo::kAspect;
    const double top = (height() - labelHeight - kMeterGap - logoHeight) / 2;
    const int left = int((this->width() - width) / 2);
    label_->setGeometry(left, int(top), int(width), labelHeight);
    logo_->setGeometry(left, int(top) + labelHeight + kMeterGap, int(width), int(logoHeight));
}

}  // namespace quorvalen
