/*
 * Draws a status item as a pressable button with a single child widget painted over its whole
 * area. The button supplies the fill, border and tap handling, while the child reads the button's
 * stored options at each paint. The width calculation and the painting must agree on padding, or
 * text measured to fit would be elided.
 */
#include "screens/kivo_dj/top_bar/kivo_top_bar_item.h"

#include <QLayout>
#include <QPainter>
#include <algorithm>

#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_chip.h"

namespace quorvalen {

namespace {
constexpr int kPadding = 8;
constexpr int kItemGap = 8;
constexpr int kIcon = 24;
const QColor kItemFill = QColor::fromRgba(0xFF111114);
const QColor kItemBorder = QColor::fromRgba(0xFF2A2A2E);
const QColor kRecordRed = QColor::fromRgba(0xFFFF4444);
}  // namespace

// Paints the item over the whole button.
class KivoTopBarItem::Face : public QWidget {
public:
    Face(const KivoTopBarItem::Options& options, QWidget* parent) : QWidget(parent), options_(options) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QFont font = KivoTextStyles::bold16().font(this->font());
        const QFontMetricsF metrics(font);
        const bool withText = options_.form == Form::text && !options_.text.isEmpty();
        // Negative below a width of 48, hence the clamp to zero in the elision.
        const qreal room = width() - 2 * kPadding - kIcon - kItemGap;
        const QString shown = withText ? metrics.elidedText(options_.text, Qt::ElideRight, std::max<qreal>(0, room)) : QString();
        const qreal textWidth = shown.isEmpty() ? 0 : metrics.horizontalAdvance(shown);
        const qreal rowWidth = kIcon + (shown.isEmpty() ? 0 : kItemGap + textWidth);
        const qreal start = (width() - rowWidth) / 2;
        // Mirrors the row for right-to-left. At width 120 with text 40 the row is 72 and starts at
        // 24: the icon sits at 24 and the text at 56, or mirrored, the icon at 72 and the text at
        // 24.
        const qreal iconLeft = rtl ? width() - start - kIcon : start;
        paintLineIcon(painter, options_.icon, QRectF(iconLeft, (height() - kIcon) / 2.0, kIcon, kIcon), options_.accent);
        if (!shown.isEmpty()) {
            painter.setFont(font);
            painter.setPen(options_.accent);
            const qreal textLeft = rtl ? iconLeft - kItemGap - textWidth : iconLeft + kIcon + kItemGap;
            painter.drawText(QRectF(textLeft, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        }
        if (options_.recording) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kRecordRed);
            // The dot takes the bottom corner on the leading side and the count the top corner on
            // the trailing side, so they stay apart in both directions.
            painter.drawEllipse(QRectF(rtl ? width() - 8 : 0, height() - 8 - 8, 8, 8));
        }
        if (options_.count) {
            painter.setFont(KivoTextStyles::semibold11().font(this->font()));
            painter.setPen(options_.accent);
            painter.drawText(rect().adjusted(3, 1, -4, 0), Qt::AlignTop | (rtl ? Qt::AlignLeft : Qt::AlignRight),
                             QString::number(*options_.count));
        }
    }

private:
    // A reference into the owning item, so the face must not be used beyond that item's life.
    const KivoTopBarItem::Options& options_;
};

// The base is initialised first and copies what it needs from options; only afterwards are they
// moved into options_, which the face then refers to.
KivoTopBarItem::KivoTopBarItem(Options options, QWidget* parent)
    : KivoPressable({.label = options.label,
                     .fill = kItemFill,
                     .border = options.accent == amber() ? amber() : kItemBorder,
                     .onTap = options.onTap,
                     .key = options.key},
                    nullptr, parent),
      options_(std::move(options)) {
    layout()->setContentsMargins(0, 0, 0, 0);
    auto* face = new Face(options_, this);
    // The face covers the button, so mouse events must pass through it to reach the pressable.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout()->addWidget(face);
}

double KivoTopBarItem::textWidthFor(const QString& text, const QWidget* context) {
    // The added 48 is two paddings of 8, the icon's 24 and the gap of 8, the same sum the painting
    // subtracts: text 60 wide gives 108.
    return std::max(48, kivoOutputTextWidth(text, KivoTextStyles::bold16(), context) + 48);
}

}  // namespace quorvalen
