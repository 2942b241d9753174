/*
 * Builds and paints the icon buttons and text labels of the jingle screens. The constructor gives
 * the base class a tap handler that looks up onPressed_ at the moment of the tap, so setOnPressed
 * can swap or clear the action at any time. Whether an action is set decides the enabled state,
 * and through it the ink that paintEvent picks. Painting goes on top of what the base class draws.
 */
#include "screens/kivo_dj/jingles/jingle_action.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace {
constexpr int kIcon = 22;
constexpr int kGap = 8;
constexpr int kPadding = 10;
const QColor kGrey = QColor::fromRgba(0xFF5C5C64);
}  // namespace

JingleAction::JingleAction(Options options, QWidget* parent)
    : KivoPressable(
          [&] {
              KivoPressable::Options o;
              o.label = options.label;
              o.key = options.key;
              o.radius = 10;
              o.onTap = [this] {
                  // A copy: the action may be replaced while it runs.
                  if (auto pressed = onPressed_) pressed();
              };
              return o;
          }(),
          nullptr, parent),
      icon_(options.icon), caption_(options.caption) {
    // A width of 0 or less fixes the height alone and leaves the width to the layout, with the
    // Expanding policy below to match.
    if (options.width > 0)
        setFixedSize(options.width, options.height);
    else
        setFixedHeight(options.height);
    setSizePolicy(options.width > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    setOnPressed(std::move(options.onPressed));
}

void JingleAction::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    // An empty function disables the button, so there is no separate flag to keep in step with the
    // action.
    setPressableEnabled(bool(onPressed_));
    update();
}

void JingleAction::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    update();
}

void JingleAction::setLabel(const QString& label) {
    setAccessibleName(label);
    setText(label);
}

void JingleAction::paintEvent(QPaintEvent* event) {
    KivoPressable::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = isEnabled() ? KivoTextStyles::light() : kGrey;
    const QRect inner = rect().adjusted(kPadding, 0, -kPadding, 0);
    if (caption_.isEmpty()) {
        paintLineIcon(painter, icon_, QRectF(QPointF(0, 0), QSizeF(kIcon, kIcon)).translated(
                                          QPointF(width() - kIcon, height() - kIcon) / 2),
                      ink);
        return;
    }
    const QFont font = KivoTextStyles::semibold14().font(this->font());
    const QFontMetrics metrics(font);
    // For a button 120 wide, inner is 100 and room is 100 - 22 - 8 = 70. A caption 40 wide makes
    // used 70, so left is 10 + 15 = 25. Both clamps to 0 keep a very narrow button from giving a
    // negative width or offset.
    const int room = std::max(0, inner.width() - kIcon - kGap);
    const QString shown = metrics.elidedText(caption_, Qt::ElideRight, room);
    const int used = kIcon + kGap + metrics.horizontalAdvance(shown);
    const int left = inner.left() + std::max(0, (inner.width() - used) / 2);
    paintLineIcon(painter, icon_, QRectF(left, (height() - kIcon) / 2.0, kIcon, kIcon), ink);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(left + kIcon + kGap, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

QLabel* jingleTextLabel(const TextStyle& style, QWidget* parent, const QString& key) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    if (!key.isEmpty()) label->setObjectName(key);
    applyTextStyle(label, style);
    return label;
}

JingleAction* jingleAction(LineIconKind icon, const QString& label, std::function<void()> onPressed,
                           const QString& caption, const QString& key, int width) {
    JingleAction::Options options;
    options.icon = icon;
    options.label = label;
    options.onPressed = std::move(onPressed);
    options.caption = caption;
    options.key = key;
    options.width = width;
    // Created without a parent: the caller must give it one, for instance by adding it to a
    // widget's layout.
    return new JingleAction(std::move(options), nullptr);
}

}  // namespace quorvalen
