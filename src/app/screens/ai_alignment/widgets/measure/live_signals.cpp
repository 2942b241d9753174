/*
 * Small indicators for a running or finished measurement: a steadiness line with an animated
 * width, a progress bar, a row of delay readings and a sign for the final inversion result. Each
 * takes plain values through a setter or its constructor and derives its colours from the theme.
 * The two with localized text do so in applyLook, which gives up while no theme data is found and
 * runs again from changeEvent on a new parent or palette.
 */
#include "screens/ai_alignment/widgets/measure/live_signals.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/measure/settling_signal.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "utils/fixed_decimals.h"
#include "widgets/frame_animation.h"
#include "widgets/layout_clearing.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

SettlingLine::SettlingLine(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), signal_(new SettlingSignal(scheduler, false, this)), text_(new QLabel(this)),
      widthEase_(new FrameAnimation(scheduler, kWidthChange, this)) {
    setObjectName("ai_measure_coherence");
    // A value of 1 means at rest; followWidth lifts the width limits from there on.
    widthEase_->setValue(1);
    connect(widthEase_, &FrameAnimation::ticked, this, &SettlingLine::followWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(signal_);
    row->addWidget(text_);
    row->addStretch(1);
    applyLook();
}

void SettlingLine::setSteady(bool steady) {
    steady_ = steady;
    signal_->setSettled(steady);
    applyLook();
}

QString SettlingLine::text() const { return text_->text(); }

// During the animation followWidth has fixed the label's width, so its maximum is what is really
// on screen; at rest the size hint is.
int SettlingLine::textWidth() const { return widthEase_->isRunning() ? text_->maximumWidth() : text_->sizeHint().width(); }

void SettlingLine::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
}

// Sets wording and colour for the current state and starts the width change if the wording differs
// from before.
void SettlingLine::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const QString before = text_->text();
    // Must be read before setText, which changes the size hint and would lose the starting width.
    const int shownWidth = textWidth();
    text_->setText(steady_ ? pickFor(this, "Steady — good to capture", "Estable: listo para capturar",
                                     "Estável — pronto para capturar")
                           : pickFor(this, "Stabilizing…", "Estabilizando…", "Estabilizando…"));
    applyTextStyle(text_, AppTypography::labelNormal(steady_ ? colors.success : colors.textMuted));
    // A palette change alone restyles the label and stops here, without an animation.
    if (before == text_->text()) return;
    // The first text has no earlier width to start from, and a zero duration means no motion is
    // wanted; both go straight to the resting value.
    if (before.isEmpty() || motionFor(this, kWidthChange).count() == 0) {
        widthEase_->setValue(1);
        return;
    }
    // Stored before the animation starts, because each tick interpolates from this width.
    fromWidth_ = shownWidth;
    widthEase_->setValue(0);
    widthEase_->animateTo(1);
}

void SettlingLine::followWidth() {
    // Measured anew on each tick, so a font or text change halfway still ends at the right width.
    toWidth_ = text_->sizeHint().width();
    const double v = widthEase_->value();
    if (v >= 1) {
        // Lifts the limits that setFixedWidth left behind; otherwise the label would stay stuck at
        // its last animated width.
        text_->setMinimumWidth(0);
        text_->setMaximumWidth(QWIDGETSIZE_MAX);
        return;
    }
    // Going from 180 to 100 pixels, an eased value of 0.875 gives 180 - 70 = 110.
    text_->setFixedWidth(fromWidth_ + qRound((toWidth_ - fromWidth_) * easeOutCubic(v)));
}

SettlingBar::SettlingBar(QWidget* parent) : QWidget(parent) {
    setObjectName("ai_settling_progress");
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettlingBar::setSettling(const CurveSettling& settling) {
    settling_ = settling;
    update();
}

QColor SettlingBar::barColor() const {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // The order matters: a curve that has settled shows success even if it is also at the ceiling.
    if (settling_.settled) return colors.success;
    if (settling_.atCeiling) return colors.warning;
    return colors.accent;
}

void SettlingBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double radius = height() / 2.0;
    p.setBrush(QuorvalenTheme::of(this).trackInactive);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    // Progress outside 0..1 is clamped so the fill can't run past the track: 0.25 fills 50 of 200
    // pixels, and zero or less leaves the bare track.
    const double share = std::clamp(settling_.progress, 0.0, 1.0);
    if (share <= 0) return;
    p.setBrush(barColor());
    p.drawRoundedRect(QRectF(0, 0, width() * share, height()), radius, radius);
}

DelayReadingMarks::DelayReadingMarks(Scheduler& scheduler, QWidget* parent) : QWidget(parent), scheduler_(scheduler) {
    setObjectName("ai_delay_readings");
    new QHBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
}

// Takes seconds and shows milliseconds: 0.0125 becomes "12.50 ms". A reading without a value shows
// a dash.
QString DelayReadingMarks::readingText(const std::optional<double>& seconds) {
    if (!seconds) return QString::fromUtf8("—");
    return fixedDecimals(*seconds * 1000.0, 2) + " ms";
}

void DelayReadingMarks::setReadings(const QList<std::optional<double>>& readings) {
    // built_ lets the very first call through even for an empty list, which equals the initial
    // readings_; without it the marks would not be made.
    if (built_ && readings == readings_) return;
    built_ = true;
    readings_ = readings;
    deleteLayoutItems(layout());
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The number of readings is also the index of the one in progress. With one reading, mark 0 is
    // a filled dot with text, mark 1 the spinner, and later ones are hollow. Once the list covers
    // the whole row, no spinner is left.
    const int n = int(readings.size());
    for (int i = 0; i < kMarks; ++i) {
        auto* mark = new QWidget;
        mark->setObjectName(QStringLiteral("ai_delay_reading_%1").arg(i));
        auto* column = new QVBoxLayout(mark);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        if (i == n) {
            auto* ring = new ProgressRing(scheduler_, 14);
            ring->setObjectName("ai_delay_reading_spinner");
            ring->setColor(colors.accent);
            column->addWidget(ring, 0, Qt::AlignHCenter);
        } else {
            const bool done = i < n;
            // Testing done first keeps the index within the list. A finished reading without a
            // value is still filled, but in the dim colour.
            const bool ok = done && readings[i].has_value();
            auto* dot = new QWidget;
            dot->setFixedSize(12, 12);
            const QColor color = ok ? colors.success : colors.dim;
            const QString argb = color.name(QColor::HexArgb);
            dot->setStyleSheet(done ? QStringLiteral("background: %1; border-radius: 6px;").arg(argb)
                                    : QStringLiteral("border: 1.5px solid %1; border-radius: 6px;").arg(argb));
            column->addWidget(dot, 0, Qt::AlignHCenter);
            if (done) {
                auto* text = new QLabel(readingText(readings[i]));
                text->setObjectName(QStringLiteral("ai_delay_reading_text_%1").arg(i));
                applyTextStyle(text, AppTypography::labelNormal(color));
                column->addWidget(text, 0, Qt::AlignHCenter);
            }
        }
        row->addWidget(mark, 1);
    }
}

FinalInversionSign::FinalInversionSign(bool inPlace, const QString& viaLabels, QWidget* parent)
    : QWidget(parent), inPlace_(inPlace), viaLabels_(viaLabels), text_(new QLabel(this)),
      icon_(new LineIcon(inPlace ? LineIconKind::checkCircle : LineIconKind::undo, 20, this)) {
    setObjectName("ai_final_inversion_result");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(icon_);
    row->addWidget(text_);
    row->addStretch(1);
    applyLook();
}

QString FinalInversionSign::text() const { return text_->text(); }

void FinalInversionSign::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
}

void FinalInversionSign::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const QColor color = inPlace_ ? colors.success : colors.warning;
    icon_->setColor(color);
    // The via labels appear only when the inversion was kept; the undone text stands by itself.
    text_->setText(inPlace_ ? viaLabels_ + pickFor(this, ": inverted ✓", ": invertida ✓", ": invertida ✓")
                            : pickFor(this, "Undone", "Deshecho", "Desfeito"));
    applyTextStyle(text_, AppTypography::body(color));
}

}  // namespace quorvalen
