/*
 * Draws a level between 0 and 1 as a horizontal bar and eases the fill towards each new level. A
 * change stores a start and a target, follow_ runs from 0 to 1, and its ticks repaint the widget
 * with the blend of the two.
 */
#include "screens/ai_alignment/widgets/prestart/volume_bar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/app_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

// from_ is initialised from level_, so level_ must stay declared before it.
VolumeBar::VolumeBar(Scheduler& scheduler, double level, QWidget* parent)
    : QWidget(parent),
      level_(std::clamp(level, 0.0, 1.0)),
      from_(level_),
      follow_(new FrameAnimation(scheduler, motionFor(this, kFollow).count() > 0 ? kFollow : Millis(1), this)) {
    setObjectName("ai_phone_volume_level");
    setFixedHeight(kHeight);
    setMinimumWidth(80);
    follow_->setValue(1);
    connect(follow_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    setAccessibleDescription(valueText());
}

void VolumeBar::setLevel(double level) {
    level = std::clamp(level, 0.0, 1.0);
    if (level == level_) return;
    // Read before level_ changes: a bar halfway from 0.2 to 0.6 shows 0.4, and the new move starts
    // there without a jump.
    from_ = shownLevel();
    level_ = level;
    setAccessibleDescription(valueText());
    if (motionFor(this, kFollow).count() == 0) {
        follow_->setValue(1);
        update();
        return;
    }
    follow_->setValue(0);
    follow_->animateTo(1);
}

double VolumeBar::shownLevel() const { return from_ + (level_ - from_) * follow_->value(); }

QString VolumeBar::valueText() const { return QString::number(std::lround(level_ * 100)) + QStringLiteral("%"); }

void VolumeBar::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, (kHeight - kTrack) / 2.0, width(), kTrack);
    painter.setBrush(colors.trackInactive);
    painter.drawRoundedRect(track, kTrack / 2.0, kTrack / 2.0);
    const double fill = track.width() * shownLevel();
    if (fill > 0) {
        painter.setBrush(colors.warning);
        // A fill above zero is at least as wide as the track is high, which keeps its ends round:
        // 2 px become 14.
        painter.drawRoundedRect(QRectF(track.left(), track.top(), std::max(fill, double(kTrack)), kTrack), kTrack / 2.0,
                                kTrack / 2.0);
    }
    // The mark stands at the level that closes the dialog.
    painter.setBrush(colors.success);
    // Leaving out the mark's own 3 px keeps it inside the widget.
    const double x = (width() - 3) * kMark;
    painter.drawRect(QRectF(x, 0, 3, kHeight));
}

}  // namespace quorvalen
