/*
 * Builds a selectable card that paints itself and hosts one content widget, plus the ready-made
 * icon-and-label content. Selection is set from outside through setSelected, which either starts a
 * fade or sets its end value. The fade's value between 0 and 1 then drives the fill and border in
 * paintEvent, and each tick asks for a repaint.
 */
#include "screens/ai_alignment/widgets/config_step/choice_card.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "screens/ai_alignment/widgets/config_step/themed_section.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

constexpr double kRadius = 12;
constexpr int kChoiceIconSize = 24;

class IconOverLabel final : public ThemedSection {
public:
    IconOverLabel(LineIconKind kind, const QString& text) : icon_(new LineIcon(kind, kChoiceIconSize, this)), label_(new QLabel(text, this)) {
        label_->setObjectName("choice_card_label");
        label_->setAlignment(Qt::AlignCenter);
        label_->setWordWrap(true);
        label_->setTextFormat(Qt::PlainText);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addStretch(1);
        column->addWidget(icon_, 0, Qt::AlignHCenter);
        column->addWidget(label_);
        column->addStretch(1);
        // Presses on the icon or the text fall through to the card underneath, which handles the
        // click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void applyLook() override {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        icon_->setColor(colors.textPrimary);
        applyTextStyle(label_, AppTypography::labelNormal(colors.textPrimary));
    }

private:
    LineIcon* icon_;
    QLabel* label_;
};

}  // namespace

QWidget* iconOverLabel(LineIconKind icon, const QString& label) { return new IconOverLabel(icon, label); }

ChoiceCard::ChoiceCard(Scheduler& scheduler, QWidget* content, const QString& key, QWidget* parent)
    : QAbstractButton(parent), blend_(new FrameAnimation(scheduler, kFade, this)), content_(content) {
    setObjectName(key);
    // Checkable only to hold the selected state: nextCheckState is empty, so a click emits clicked
    // without toggling, and setSelected makes the change.
    setCheckable(true);
    // Labels inside take the text colour, not the button text colour.
    setBackgroundRole(QPalette::Window);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    content_->setParent(this);
    // Without this the content would take the presses that land on it and the button would miss
    // them.
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 14, 12, 14);
    column->addWidget(content_);
    connect(blend_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

// The old state is compared before setChecked overwrites it, because only a real change may start
// a fade.
void ChoiceCard::setSelected(bool selected) {
    const bool changed = selected != isChecked();
    setChecked(selected);
    const double target = selected ? 1.0 : 0.0;
    // A hidden card, or one whose motion length is zero, takes the final look at once.
    if (changed && isVisible() && motionFor(this, kFade).count() > 0) {
        blend_->animateTo(target);
        return;
    }
    // A repeat of the current state during a fade leaves it running; setting the value here would
    // make it jump to the end.
    if (!blend_->isRunning()) blend_->setValue(target);
    update();
}

QSize ChoiceCard::sizeHint() const { return layout()->sizeHint(); }
QSize ChoiceCard::minimumSizeHint() const { return layout()->minimumSize(); }

void ChoiceCard::paintEvent(QPaintEvent*) {
    // Without theme data there are no colours to paint with, so nothing is drawn.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const double t = blend_->value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor selectedFill = colors.accent;
    selectedFill.setAlphaF(kFillOpacity);
    // The accent tint laid over the card's own fill.
    const QRectF box = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2, -kBorderWidth / 2, -kBorderWidth / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.surfaceRaised);
    painter.drawRoundedRect(box, kRadius, kRadius);
    // The tint follows the fade: halfway, at t = 0.5, its alpha is 0.12 * 0.5 = 0.06, and at 0
    // only the raised surface shows.
    selectedFill.setAlphaF(kFillOpacity * t);
    painter.setBrush(selectedFill);
    painter.drawRoundedRect(box, kRadius, kRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(lerpColor(colors.border, colors.accent, t), kBorderWidth));
    painter.drawRoundedRect(box, kRadius, kRadius);
    if (hasFocus()) {
        painter.setPen(QPen(colors.focus, 1.5));
        // The focus ring lies 2 inside the border, and its radius shrinks by the same 2 to 10, so
        // the corners stay concentric.
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), kRadius - 2, kRadius - 2);
    }
}

}  // namespace quorvalen
