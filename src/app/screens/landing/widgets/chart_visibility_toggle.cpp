/*
 * Draws the on/off chips for chart curves and spreads three of them over the width of a row. A
 * chip measures itself at scale 1 and keeps its on state in the button's checked flag, which
 * painting reads. On a resize the row adds up the natural widths, picks one common scale, gives it
 * to the chips and only then reads their size hints to place them. That order matters, because a
 * size hint depends on the scale set before it.
 */
#include "screens/landing/widgets/chart_visibility_toggle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "screens/landing/charts/landing_chart_builder.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/landing_texts.h"

namespace quorvalen {

namespace {
constexpr double kIconSize = 18.0;
constexpr double kGap = 6.0;
constexpr double kTogglePadX = 12.0;

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// An eye outline with its pupil; a slash across it when off.
void paintEye(QPainter& p, const QRectF& box, const QColor& color, bool open) {
    p.save();
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const double w = box.width() / 2.0;
    // A quadratic curve reaches only half way to its control point, so the control points sit 2h
    // off the centre to put the lids at h. In an 18-pixel box h is 5.76 and the eye is 11.52 high.
    const double h = box.height() * 0.32;
    QPainterPath eye;
    eye.moveTo(c.x() - w, c.y());
    eye.quadTo(c.x(), c.y() - 2 * h, c.x() + w, c.y());
    eye.quadTo(c.x(), c.y() + 2 * h, c.x() - w, c.y());
    p.drawPath(eye);
    p.setBrush(color);
    p.drawEllipse(c, box.width() * 0.14, box.width() * 0.14);
    if (!open) p.drawLine(QPointF(c.x() - w * 0.85, c.y() + w * 0.85), QPointF(c.x() + w * 0.85, c.y() - w * 0.85));
    p.restore();
}
}  // namespace

ChartVisibilityToggle::ChartVisibilityToggle(const QString& key, const QString& label, const QColor& color,
                                             bool iconLeads, QWidget* parent)
    : QAbstractButton(parent), color_(color), iconLeads_(iconLeads) {
    setObjectName(key);
    setText(label);
    setCheckable(true);
    setChecked(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
}

// Signals are blocked so that a state pushed in from code emits no toggled signal, while a click
// still does.
void ChartVisibilityToggle::setOn(bool on) {
    if (on == isChecked()) return;
    const QSignalBlocker block(this);
    setChecked(on);
    update();
}

void ChartVisibilityToggle::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ChartVisibilityToggle::setLabel(const QString& label) {
    setText(label);
    setAccessibleName(label);
    updateGeometry();
}

// At 0 the size hint is empty and nothing is painted.
void ChartVisibilityToggle::setScale(double scale) {
    scale_ = std::clamp(scale, 0.0, 1.0);
    updateGeometry();
    update();
}

// Measuring and painting share this font, so the label fits the width reserved for it. The pixel
// size is fixed here, whatever size the style brings.
QFont ChartVisibilityToggle::labelFont() const {
    const AppThemeData& theme = themeDataOf(this);
    const TextStyle style = AppTypography::labelNormal(theme.colors.textPrimary);
    QFont font = style.font(QFont(theme.fontFamily));
    font.setPixelSize(12);
    return font;
}

// The width is two paddings, the icon, the gap and the label rounded up: a 50-pixel label gives 24
// + 18 + 6 + 50 = 98.
QSizeF ChartVisibilityToggle::naturalSize() const {
    const double label = std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(text()));
    return {kTogglePadX * 2 + kIconSize + kGap + label, kTapHeight};
}

// Rounded up so the scaled drawing is not cut: 98 x 48 at scale 0.9 is 88.2 x 43.2 and becomes 89
// x 44.
QSize ChartVisibilityToggle::sizeHint() const {
    const QSizeF s = naturalSize() * scale_;
    return {static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height()))};
}

void ChartVisibilityToggle::paintEvent(QPaintEvent*) {
    if (scale_ <= 0.0) return;
    const AppThemeData& theme = themeDataOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on all coordinates are in scale 1 units.
    p.scale(scale_, scale_);
    const QSizeF natural = naturalSize();
    // The pill is centred in the tap area, with (48 - 32) / 2 = 8 free above and below it.
    const QRectF pill(0, (kTapHeight - kPillHeight) / 2.0, natural.width(), kPillHeight);
    QPainterPath path;
    path.addRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
    p.fillPath(path, withAlpha(theme.colors.plate, 180));
    if (hasFocus()) {
        p.setPen(QPen(theme.colors.focus, 1.0));
        p.drawPath(path);
    }
    const bool on = isChecked();
    const QColor iconColor = on ? color_ : withAlpha(theme.colors.textSecondary, 100);
    const QColor labelColor = on ? theme.colors.textPrimary : theme.colors.textSecondary;
    // Takes off what naturalSize() added around the label, so the two sums must change together.
    const double labelWidth = natural.width() - 2 * kTogglePadX - kIconSize - kGap;
    // With a 50-pixel label a leading icon starts at 12 and the label at 36; otherwise the label
    // starts at 12 and the icon at 68.
    const double iconX = iconLeads_ ? kTogglePadX : kTogglePadX + labelWidth + kGap;
    const double labelX = iconLeads_ ? kTogglePadX + kIconSize + kGap : kTogglePadX;
    paintEye(p, QRectF(iconX, pill.center().y() - kIconSize / 2.0, kIconSize, kIconSize), iconColor, on);
    p.setFont(labelFont());
    p.setPen(labelColor);
    p.drawText(QRectF(labelX, pill.top(), labelWidth + 1.0, pill.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               text());
}

ChartVisibilityToggleRow::ChartVisibilityToggleRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chart_visibility_toggles"));
    magnitude_ = new ChartVisibilityToggle(QStringLiteral("chart_toggle_magnitude"), LandingTexts::magnitudeTitle(),
                                           QColor::fromRgba(0xFFFF8C00), false, this);
    coherence_ = new ChartVisibilityToggle(QStringLiteral("chart_toggle_coherence"),
                                           LandingTexts::chartCursorCoherenceLabel(), LandingChartBuilder::kCoherenceColor,
                                           true, this);
    phase_ = new ChartVisibilityToggle(QStringLiteral("chart_toggle_phase"), LandingTexts::phaseTitle(),
                                       QColor::fromRgba(0xFF00E5FF), true, this);
}

// Asks for no width of its own, only for the height of the tap area.
QSize ChartVisibilityToggleRow::sizeHint() const { return {0, static_cast<int>(ChartVisibilityToggle::kTapHeight)}; }

void ChartVisibilityToggleRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ChartVisibilityToggle* chips[] = {magnitude_, coherence_, phase_};
    double natural = 0.0;
    for (auto* chip : chips) natural += chip->naturalSize().width();
    const double minGap = 8.0;
    const double available = width();
    // Room for two minimum gaps is kept free: chips of 300 in a row of 280 get (280 - 16) / 300 =
    // 0.88. A row narrower than 16 gives scale 0.
    const double scale = natural + 2 * minGap > available && natural > 0.0
                             ? std::max(0.0, (available - 2 * minGap) / natural)
                             : 1.0;
    // Summed from the rounded hints, not from natural width times scale, so the gaps match the
    // real chip sizes. Widths of 100, 90 and 80 in a row of 400 leave gaps of 65, and the chips
    // start at 0, 165 and 320.
    double used = 0.0;
    for (auto* chip : chips) {
        chip->setScale(scale);
        used += chip->sizeHint().width();
    }
    // Spread: first at the left edge, last at the right edge, the middle one centred between.
    const double gap = std::max(0.0, (available - used) / 2.0);
    double x = 0.0;
    for (auto* chip : chips) {
        const QSize size = chip->sizeHint();
        chip->setGeometry(static_cast<int>(std::round(x)), 0, size.width(), size.height());
        x += size.width() + gap;
    }
}

}  // namespace quorvalen
