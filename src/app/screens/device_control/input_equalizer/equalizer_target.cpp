/*
 * Draws the button tiles and turns their clicks or holds into callbacks. The base class holds the
 * look; the two buttons above it hold the behaviour, and their callback also decides whether they
 * are enabled, so both start disabled. A hold passes from the press through a one-shot wait to a
 * repeating timer, and one stop routine cancels both timers from each place that ends a hold.
 */
#include "screens/device_control/input_equalizer/equalizer_target.h"

#include <QPainter>

#include "services/haptic_feedback.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

EqualizerTarget::EqualizerTarget(int width, std::optional<LineIconKind> icon, QString text, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    setFixedSize(width, 56);
    setText(std::move(text));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void EqualizerTarget::setLabel(const QString& label) {
    setToolTip(label);
    setAccessibleName(label);
}

void EqualizerTarget::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    painter.setPen(QPen(enabled ? theme.borderStrong : theme.border, 1.5));
    painter.setBrush(isDown() ? theme.surfaceHighest : theme.surfaceRaised);
    // The inset is half the 1.5 pen, so the outline is not cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    const QColor ink = enabled ? theme.textPrimary : theme.textMuted;
    if (icon_) {
        const QRectF box(QPointF(width() / 2.0 - 13, height() / 2.0 - 13), QSizeF(26, 26));
        paintLineIcon(painter, *icon_, box, ink);
        return;
    }
    QFont font = painter.font();
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

SquareButton::SquareButton(std::optional<LineIconKind> icon, QString text, QWidget* parent)
    : EqualizerTarget(56, icon, std::move(text), parent) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) {
            // The copy keeps the callable alive if it calls setAction and so replaces action_
            // while running.
            auto action = action_;
            action();
        }
    });
    setEnabled(false);
}

void SquareButton::setAction(std::function<void()> action) {
    action_ = std::move(action);
    setEnabled(bool(action_));
}

StepButton::StepButton(Scheduler& scheduler, LineIconKind icon, QWidget* parent)
    : EqualizerTarget(64, icon, QString(), parent), scheduler_(scheduler) {
    setEnabled(false);
    connect(this, &QAbstractButton::pressed, this, [this] {
        // Timers left from an earlier press end here, so two repetitions never overlap.
        stop();
        step();
        // The first step has already run, so the wait starts after it: steps come at 0, 300 + 120
        // = 420 ms if the repeating timer first fires after its interval.
        wait_ = scheduler_.singleShot(kFirstWait, [this] {
            repeat_ = scheduler_.repeating(kRepeat, [this] {
                if (!onStep_) return stop();
                step();
            });
        });
    });
    connect(this, &QAbstractButton::released, this, &StepButton::stop);
}

StepButton::~StepButton() { stop(); }

void StepButton::setBand(int band) {
    // Setting the same band again during a hold leaves the repetition running.
    if (band != band_) stop();
    band_ = band;
}

void StepButton::setOnStep(std::function<void()> onStep) {
    onStep_ = std::move(onStep);
    // A disabled button gets no release: the repetition ends here.
    if (!onStep_) {
        stop();
        setDown(false);
    }
    setEnabled(bool(onStep_));
}

void StepButton::step() {
    if (!onStep_) return;
    HapticFeedback::impact(HapticImpact::selection);
    // Runs a copy, since the callback may replace onStep_ through setOnStep.
    auto action = onStep_;
    action();
}

void StepButton::stop() {
    wait_.cancel();
    repeat_.cancel();
}

}  // namespace quorvalen
