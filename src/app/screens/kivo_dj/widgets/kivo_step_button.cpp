/*
 * Measures and draws a button holding an icon or a glyph text, with an optional caption after it.
 * The same content width feeds the size hint and the centring in the painting, so fonts, gap and
 * icon size have to match between the two. Taps arrive through the base class's clicked signal.
 */
#include "screens/kivo_dj/widgets/kivo_step_button.h"

#include <QPainter>
#include <cmath>

#include "screens/kivo_dj/theme/kivo_text_styles.h"

namespace quorvalen {

namespace {

constexpr double kIcon = 24;
constexpr double kGap = 6;
constexpr double kSide = 12;

}  // namespace

KivoStepButton::KivoStepButton(LineIconKind icon, std::optional<QString> glyph, const QString& label,
                               std::function<void()> onTap, std::optional<QString> caption, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), glyph_(std::move(glyph)), caption_(std::move(caption)) {
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // A click does not take focus, so tapping does not bring up the cyan outline.
    setFocusPolicy(Qt::TabFocus);
    setAutoRepeat(false);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
}

void KivoStepButton::setGlyph(std::optional<QString> glyph) {
    // A different glyph can change the width as well as the look, so both the layout and the
    // painting are told.
    if (glyph == glyph_) return;
    glyph_ = std::move(glyph);
    updateGeometry();
    update();
}

// An icon with a caption 30 wide gives 24 + 6 + 30 = 60.
double KivoStepButton::contentWidth() const {
    double width = glyph_ ? QFontMetricsF(KivoTextStyles::heavy18().font(font())).horizontalAdvance(*glyph_) : kIcon;
    if (caption_) width += kGap + QFontMetricsF(KivoTextStyles::heavy13().font(font())).horizontalAdvance(*caption_);
    return width;
}

// Side padding counts only with a caption: content of 60 gives 84, while a bare icon of 24 is
// raised to 48. Rounding up keeps a fraction of a pixel from cutting the text.
QSize KivoStepButton::sizeHint() const {
    const double width = caption_ ? kSide + contentWidth() + kSide : contentWidth();
    return {std::max(48, int(std::ceil(width))), 48};
}

void KivoStepButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor light = KivoTextStyles::light();
    const bool focused = hasFocus();
    painter.setPen(QPen(focused ? QColor::fromRgba(0xFF00D4FF) : QColor::fromRgba(0xFF6E6E76), focused ? 2 : 1));
    painter.setBrush(isDown() ? QColor::fromRgba(0xFF242428) : QColor(Qt::transparent));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // x moves right as parts are drawn. At width 84 with content of 60 it starts at 12, the icon
    // ends at 36 and the caption begins at 42.
    double x = (width() - contentWidth()) / 2;
    if (glyph_) {
        const QFont font = KivoTextStyles::heavy18().font(this->font());
        const double w = QFontMetricsF(font).horizontalAdvance(*glyph_);
        painter.setFont(font);
        painter.setPen(light);
        painter.drawText(QRectF(x, 0, w, height()), Qt::AlignCenter, *glyph_);
        x += w;
    } else {
        paintLineIcon(painter, icon_, QRectF(x, (height() - kIcon) / 2, kIcon, kIcon), light);
        x += kIcon;
    }
    if (caption_) {
        const QFont font = KivoTextStyles::heavy13().font(this->font());
        painter.setFont(font);
        painter.setPen(light);
        painter.drawText(QRectF(x + kGap, 0, width() - x - kGap, height()), Qt::AlignLeft | Qt::AlignVCenter, *caption_);
    }
}

}  // namespace quorvalen
