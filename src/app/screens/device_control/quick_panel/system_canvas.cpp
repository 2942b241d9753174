/*
 * Hosts the system painters in widgets that supply size, theme colours and repaint timing. The
 * canvas and ruler build a painter for each paint, while the band strip stores one and compares it
 * with the next to skip needless repaints.
 */
#include "screens/device_control/quick_panel/system_canvas.h"

#include <QPainter>
#include <QPainterPath>

#include "screens/device_control/quick_panel/quick_panel_texts.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

SystemCanvas::SystemCanvas(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), reveal_(new FrameAnimation(scheduler, kReveal, this)) {
    setObjectName("system_canvas");
    setFixedHeight(kHeight);
    // The reveal plays once from construction, and each tick repaints. setSnapshot() does not
    // restart it, so background refreshes swap the curves without replaying the animation.
    connect(reveal_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    playFromStart(*reveal_);
}

void SystemCanvas::setSnapshot(std::shared_ptr<const ProcessorSnapshot> snapshot) {
    snapshot_ = std::move(snapshot);
    update();
}

SystemPainter SystemCanvas::painter() const {
    return SystemPainter(snapshot_, easeOutCubic(reveal_->value()), QuorvalenTheme::of(this).textPrimary,
                         quick_panel_texts::noWayPlaying(this));
}

void SystemCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The clip keeps curves and fills that reach the edges inside the rounded corners.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(clip);
    painter().paint(p, size());
}

SpectrumRuler::SpectrumRuler(QWidget* parent) : QWidget(parent) {
    setObjectName("spectrum_ruler");
    setFixedHeight(kHeight);
}

void SpectrumRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    // The painter gives the ticks their 24 % opacity.
    RulerPainter(theme.highlight, theme.faint).paint(p, size());
}

BandStrip::BandStrip(QWidget* parent) : QWidget(parent) { setFixedHeight(kHeight); }

// The theme colours are captured in the painter here, so a theme change reaches the strip at the
// next setChannel(), where the differing colours make the comparison fail and trigger a repaint.
void BandStrip::setChannel(const ChannelState& channel) {
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    BandPainter next(channel, channel.muted, {theme.textPrimary, theme.processorAccent, theme.bandInactive, theme.highlight});
    if (painter_ && *painter_ == next) return;
    painter_ = std::move(next);
    update();
}

void BandStrip::paintEvent(QPaintEvent*) {
    // Until the first setChannel() there is no painter and the strip stays blank.
    if (!painter_) return;
    QPainter p(this);
    painter_->paint(p, size());
}

}  // namespace quorvalen
