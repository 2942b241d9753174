/*
 * Shows where the phone's sound plays as a small captioned box that can be tapped. The constructor
 * builds the widgets once; what depends on the reading, the held state, the theme or the language
 * is set in apply(), which can therefore run again at any time. set() stores a new state and calls
 * it, and so does a change of parent or palette. PhoneSoundFace::of chooses the icon and colours,
 * and FaceBox paints the fill and frame from them. A tap goes from the box to the action stored
 * last.
 */
#include "screens/device_control/input_row/phone_sound_button.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "screens/device_control/quick_panel/quick_panel_texts.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "theme/text_style.h"
#include "widgets/animated_drawing.h"

namespace quorvalen {

namespace {

// The rounded box of the button in the face's fill and frame.
class FaceBox : public QAbstractButton {
public:
    explicit FaceBox(QWidget* parent) : QAbstractButton(parent) {}
    void setFace(const PhoneSoundFace& face) {
        fill_ = face.fill;
        frame_ = face.frame;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(frame_, 1));
        // Without a fill the brush is switched off, so whatever lies behind the box stays visible
        // inside the frame.
        painter.setBrush(fill_ ? QBrush(*fill_) : QBrush(Qt::NoBrush));
        // The pen is 1 wide and centred on the path, so the half-pixel inset keeps the frame
        // inside the widget: at 140 pixels wide the path runs from 0.5 to 139.5 and the stroke
        // covers 0 to 140.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    std::optional<QColor> fill_;
    QColor frame_;
};

}  // namespace

// Only the processor's own place gets a fill. The unknown place leaves the switch and takes the
// last return, which also gives every path a result.
PhoneSoundFace PhoneSoundFace::of(PhoneSoundPlace place, const QuorvalenTheme& theme) {
    const QColor quiet = withAlphaF(theme.highlight, 0.12);
    switch (place) {
        case PhoneSoundPlace::onProcessor:
            return {LineIconKind::equalizer, theme.success, withAlphaF(theme.success, 0.12), withAlphaF(theme.success, 0.6)};
        case PhoneSoundPlace::elsewhere: return {LineIconKind::equalizer, theme.highlight, std::nullopt, quiet};
        case PhoneSoundPlace::onPhone: return {LineIconKind::phoneSpeaker, theme.faint, std::nullopt, quiet};
        case PhoneSoundPlace::unknown: break;
    }
    return {LineIconKind::musicNote, theme.faint, std::nullopt, quiet};
}

PhoneSoundButton::PhoneSoundButton(QWidget* parent)
    : QWidget(parent),
      caption_(new QLabel(this)),
      lock_(new LineIcon(LineIconKind::lock, 12, this)),
      button_(new FaceBox(this)),
      icon_(new LineIcon(LineIconKind::musicNote, 20, button_)),
      name_(new QLabel(button_)),
      check_(new LineIcon(LineIconKind::check, 16, button_)),
      opacity_(new QGraphicsOpacityEffect(this)) {
    setObjectName("phone_sound");
    setMaximumWidth(kMaxWidth);
    lock_->setObjectName("phone_sound_held");
    button_->setObjectName("phone_sound_button");
    button_->setFixedHeight(kHeight);
    button_->setMinimumWidth(kHeight);
    button_->setMaximumWidth(kMaxWidth);
    button_->setCursor(Qt::PointingHandCursor);
    name_->setObjectName("phone_sound_name");
    check_->setObjectName("phone_sound_check");
    // The icon, the name and the check mark lie on top of the box; letting the mouse through makes
    // a press on them count as a press on the button.
    for (QWidget* inner : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(name_), static_cast<QWidget*>(check_)})
        inner->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    head->addWidget(caption_, 1);
    head->addWidget(lock_);
    column->addLayout(head);
    column->addWidget(button_);
    auto* inside = new QHBoxLayout(button_);
    inside->setContentsMargins(12, 0, 10, 0);
    inside->setSpacing(6);
    inside->addWidget(icon_);
    inside->addWidget(name_, 1);
    inside->addWidget(check_);
    opacity_->setOpacity(1.0);
    // The widget takes ownership of the effect, which then covers the caption, the lock and the
    // box together.
    setGraphicsEffect(opacity_);
    // The action is looked up at the time of the click, so set() can replace it without a new
    // connection, and an empty one is passed over.
    connect(button_, &QAbstractButton::clicked, this, [this] {
        if (!held_ && onTap_) onTap_();
    });
    apply();
}

void PhoneSoundButton::set(const PhoneSoundReading& reading, bool held, std::function<void()> onTap) {
    reading_ = reading;
    held_ = held;
    onTap_ = std::move(onTap);
    apply();
}

// The name wins for every place. Without one, only the phone itself has a spoken text; the other
// places give an empty string.
QString PhoneSoundButton::spokenValue() const {
    if (reading_.deviceName) return *reading_.deviceName;
    return reading_.place == PhoneSoundPlace::onPhone ? quick_panel_texts::thisPhone(this) : QString();
}

void PhoneSoundButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colours come from the theme found through this widget, so they are taken again when the
    // parent or the palette changes.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) apply();
}

void PhoneSoundButton::apply() {
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const PhoneSoundFace face = PhoneSoundFace::of(reading_.place, theme);
    const QString label = quick_panel_texts::phoneSound(this);
    // The width left for the text is 140 - 18 = 122 pixels, which leaves room for the lock (12)
    // and the gap before it (4). The tooltip keeps the full text.
    caption_->setText(caption_->fontMetrics().elidedText(label, Qt::ElideRight, kMaxWidth - 18));
    caption_->setToolTip(label);
    applyTextStyle(caption_, AppTypography::labelCompact(theme.dim));
    lock_->setColor(theme.dim);
    lock_->setVisible(held_);
    // The cast holds because the constructor makes button_ a FaceBox; the header knows it only as
    // a QAbstractButton.
    static_cast<FaceBox*>(button_)->setFace(face);
    icon_->setKind(face.icon);
    icon_->setColor(face.iconColor);
    // The icon's object name follows the place, for example "phone_sound_onPhone", so a search by
    // name finds it only while that place is shown.
    icon_->setObjectName(QStringLiteral("phone_sound_") + phoneSoundPlaceName(reading_.place));
    const QString name = reading_.deviceName.value_or(QString());
    applyTextStyle(name_, AppTypography::labelNormal(theme.textPrimary));
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideRight, kMaxWidth - 64));
    name_->setToolTip(name);
    name_->setVisible(reading_.deviceName.has_value());
    check_->setColor(theme.success);
    check_->setVisible(reading_.place == PhoneSoundPlace::onProcessor);
    button_->setAccessibleName(label);
    button_->setAccessibleDescription(spokenValue());
    button_->setEnabled(!held_);
    opacity_->setOpacity(held_ ? 0.5 : 1.0);
}

}  // namespace quorvalen
