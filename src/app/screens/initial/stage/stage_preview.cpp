/*
 * Runs a preview's clock and draws its panel. syncTicker chooses between the frozen still time and
 * a running clock, which is driven either by a repeating timer or by the owner's calls to
 * ownerFrame. Both drivers end in ownerFrameNow, which reads the scheduler, asks for a repaint and
 * emits timeChanged. Painting then builds a drawing for the current time and hands it to
 * paintPanel.
 */
#include "screens/initial/stage/stage_preview.h"

#include <QPainter>
#include <QPainterPath>

#include "screens/initial/stage/stage_preview_painters.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

namespace {
constexpr Millis kPreviewFrame{16};
}

StagePreview::StagePreview(Scheduler& scheduler, StageEntryKind kind, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), kind_(kind) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName({});
}

// The timer's callback holds a bare this, so it must not outlive the widget.
StagePreview::~StagePreview() { ticker_.cancel(); }

void StagePreview::setKind(StageEntryKind kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    update();
}

void StagePreview::setKivoPlaying(bool playing) {
    if (kivoPlaying_ == playing) return;
    kivoPlaying_ = playing;
    update();
}

void StagePreview::setFrozen(bool frozen) {
    if (frozen_ == frozen) return;
    frozen_ = frozen;
    syncTicker();
}

void StagePreview::setPacedByOwner(bool paced) {
    if (pacedByOwner_ == paced) return;
    pacedByOwner_ = paced;
    // Both drivers are stopped first, because syncTicker returns early while ticking() is true and
    // the new driver would not start. A running preview therefore restarts from 0; a frozen one
    // just keeps the setting.
    ticker_.cancel();
    pacedRunning_ = false;
    if (!frozen_) syncTicker();
}

void StagePreview::ownerFrame() {
    // Ignored while frozen or on its own timer, so the owner can call it on each frame.
    if (pacedRunning_) ownerFrameNow();
}

void StagePreview::ownerFrameNow() {
    // Measured from the start rather than added up tick by tick, so late ticks do not slow the
    // drawing.
    time_ = double((scheduler_.now() - startedAt_).count());
    update();
    emit timeChanged();
}

void StagePreview::syncTicker() {
    if (frozen_) {
        ticker_.cancel();
        pacedRunning_ = false;
        time_ = kFrozenTime;
        update();
        emit timeChanged();
        return;
    }
    // Keeps a clock that is already running from being set back to 0.
    if (ticking()) return;
    startedAt_ = scheduler_.now();
    time_ = 0;
    if (pacedByOwner_) pacedRunning_ = true;
    else ticker_ = scheduler_.repeating(kPreviewFrame, [this] { ownerFrameNow(); });
    update();
    emit timeChanged();
}

std::unique_ptr<StagePreviewPainter> StagePreview::painterAt(const QuorvalenTheme& theme, double time) const {
    return stagePreviewPainterFor(kind_, time, theme, kivoPlaying_);
}

void StagePreview::paintPanel(QPainter& painter, const QRectF& box, const StagePreviewPainter& drawing,
                              const QuorvalenTheme& theme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The half-pixel inset centres the one-pixel edge so that it fills whole pixels inside the
    // box.
    panel.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    QColor fill = theme.stageBackground;
    fill.setAlphaF(0.58f);
    painter.fillPath(panel, fill);
    QColor edge = theme.highlight;
    edge.setAlphaF(0.14f);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(panel);
    // Set after the edge is drawn, so the clip does not cut its outer half; it then holds the
    // drawing inside the rounded corners.
    painter.setClipPath(panel);
    const QRectF area = box.adjusted(12, 9, -12, -9);
    // A box no wider than 24 or no taller than 18 leaves no room, and the drawing is not called
    // with an empty size.
    if (area.width() > 0 && area.height() > 0) {
        painter.translate(area.topLeft());
        drawing.paint(painter, area.size());
    }
    painter.restore();
}

void StagePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    paintPanel(painter, rect(), *painterAt(theme, time_), theme);
}

}  // namespace quorvalen
