/*
 * Shows a centred waiting panel whose sub-line rotates through texts while a ring and a sparkle
 * mark activity. A repeating scheduler timer drives tick(), which advances ticks_, sets the next
 * text and restarts the fade through the opacity effect. applyLook() takes colours and text styles
 * from the theme and runs again on parent or palette changes. Both choose the text from the same
 * ticks_ counter, so a restyle in mid-cycle does not move the line on.
 */
#include "screens/ai_alignment/screen/thinking_view.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {
constexpr int kRingSize = 72;
constexpr int kSparkleSize = 30;

// The remainder picks the text: ticks 0, 1 and 2 give the three in order, and tick 3 starts again
// with the first.
QString subLineAt(const QWidget* widget, int ticks) {
    switch (ticks % 3) {
        case 0: return pickFor(widget, "Reading your measurements…", "Leyendo tus mediciones…", "Lendo suas medições…");
        case 1: return pickFor(widget, "Crossing the ways…", "Cruzando las vías…", "Cruzando as vias…");
        default: return pickFor(widget, "Asking the assistant…", "Consultando al asistente…", "Consultando o assistente…");
    }
}
}  // namespace

ThinkingView::ThinkingView(Scheduler& scheduler, const QString& title, QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      title_(new QLabel(title, this)),
      subLine_(new QLabel(this)),
      fade_(new QGraphicsOpacityEffect(subLine_)),
      fadeIn_(new FrameAnimation(scheduler, kFade, this)) {
    setObjectName("ai_thinking");
    title_->setObjectName("ai_thinking_title");
    subLine_->setObjectName("ai_thinking_sub_line");
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    subLine_->setAlignment(Qt::AlignCenter);
    subLine_->setWordWrap(true);
    // Effect and animation both start at 1, so the first text is fully visible without a fade.
    fade_->setOpacity(1);
    subLine_->setGraphicsEffect(fade_);
    fadeIn_->setValue(1);
    connect(fadeIn_, &FrameAnimation::ticked, this, [this] { fade_->setOpacity(fadeIn_->value()); });

    auto* ringBox = new QWidget(this);
    ringBox->setFixedSize(kRingSize, kRingSize);
    auto* ring = new ProgressRing(scheduler, kRingSize, ringBox);
    ring->setObjectName("ai_thinking_ring");
    auto* sparkle = new LineIcon(LineIconKind::sparkles, kSparkleSize, ringBox);
    // The box has no layout, so the icon is placed by hand: (72 - 30) / 2 = 21 pixels on both axes
    // centres it in the ring.
    sparkle->move((kRingSize - kSparkleSize) / 2, (kRingSize - kSparkleSize) / 2);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // Equal stretches above and below keep the content vertically centred.
    column->addStretch(1);
    column->addWidget(ringBox, 0, Qt::AlignHCenter);
    column->addWidget(title_);
    column->addWidget(subLine_);
    column->addStretch(1);

    subLine_->setText(subLineAt(this, 0));
    timer_ = scheduler_.repeating(kTick, [this] { tick(); });
    applyLook();
}

// The timer callback holds a raw this, so it must not fire once the view is gone.
ThinkingView::~ThinkingView() { timer_.cancel(); }

QString ThinkingView::subLine() const { return subLine_->text(); }
QString ThinkingView::title() const { return title_->text(); }

void ThinkingView::tick() {
    ++ticks_;
    subLine_->setText(subLineAt(this, ticks_));
    const Millis fade = motionFor(this, kFade);
    // A zero duration means no animation, so the new text appears at full opacity at once.
    if (fade.count() == 0) {
        fade_->setOpacity(1);
        return;
    }
    // Value and opacity both drop to 0 before the animation starts, so the new text is not seen at
    // full strength first.
    fadeIn_->setValue(0);
    fade_->setOpacity(0);
    fadeIn_->animateTo(1);
}

void ThinkingView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void ThinkingView::applyLook() {
    // Without theme data the look stays as it is; a later parent or palette change tries again.
    if (!findThemeData(this)) return;
    const AppThemeData& theme = themeDataOf(this);
    const QuorvalenTheme& colors = theme.colors;
    for (ProgressRing* ring : findChildren<ProgressRing*>()) ring->setColor(colors.accent);
    for (LineIcon* icon : findChildren<LineIcon*>()) icon->setColor(colors.accent);
    applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
    applyTextStyle(subLine_, AppTypography::bodySmall(colors.textSecondary));
    subLine_->setText(subLineAt(this, ticks_));
}

}  // namespace quorvalen
