/*
 * Turns axis scales and the widget's width into small text pills and paints them over a chart. For
 * each axis the ticks are built, thinned to the height, kept apart and measured; the octave labels
 * are chosen by width. layoutPills compares the result with the stored pills and repaints just the
 * places that differ. paintEvent draws from that stored list and lays it out again first when the
 * theme's font has changed. Text advances and blurred shadows are cached between calls.
 */
#include "screens/landing/widgets/chart_axes_overlay.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/image_blur.h"

namespace quorvalen {

namespace {
constexpr double kLabelPixelSize = 12.0;
constexpr double kPadX = 3.0;
constexpr double kPadY = 1.0;
constexpr double kShadowBlur = 4.0;
// Room for the blur on each side of the text. paintedExtent and paintPill must use the same
// margin, or a moved pill would leave parts of its shadow behind.
constexpr int kShadowMargin = 8;

// Every pixel a pill may paint: its rounded box and its text's blurred shadow.
QRect paintedExtent(const QRectF& pill) {
    // The same inset and rounding as in paintPill, so the rectangle matches the shadow image drawn
    // there. The extra pixel all round covers antialiased edges.
    const QRectF textBox = pill.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const QRectF shadow(textBox.topLeft() - QPointF(kShadowMargin, kShadowMargin),
                        QSizeF(textBox.size().toSize() + QSize(2 * kShadowMargin, 2 * kShadowMargin)));
    return (pill | shadow).toAlignedRect().adjusted(-1, -1, 1, 1);
}
}  // namespace

ChartAxesOverlay::ChartAxesOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chart_axes_overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChartAxesOverlay::setAxes(ChartAxisOverlayScale left, std::optional<ChartAxisOverlayScale> right) {
    left_ = std::move(left);
    right_ = std::move(right);
    layoutPills();
}

void ChartAxesOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPills();
}

// Builds the complete new list first and compares it with the old one, so a call that changes
// nothing costs no repaint. Both lists must stay intact until the changed region is collected;
// only then is pills_ replaced.
void ChartAxesOverlay::layoutPills() {
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    std::vector<Pill> pills;
    const double w = width();
    const double h = height();
    auto addAxis = [&](const ChartAxisOverlayScale& scale, bool onRight) {
        for (const PlacedLabel& label : labelsFor(scale, h)) {
            QString text = labelText(scale, label.tick);
            const QSizeF size = pillSize(font, metrics, text);
            const double x = onRight ? w - 2.0 - size.width() : 2.0;
            // Lifting the pill by 9 px puts its middle near the label's dy. The 18 px spacing in
            // placeTickLabels leaves room for a pill of about twice that lift.
            pills.push_back({QRectF(QPointF(x, label.dy - 9.0), size), std::move(text)});
        }
    };
    addAxis(left_, false);
    if (right_) addAxis(*right_, true);
    for (double f : octaveFrequencies(w)) {
        QString text = formatOctaveLabel(f);
        const QSizeF size = pillSize(font, metrics, text);
        // The position is mapped to -1..1 and held within 0.92 so that the outer pills stay off
        // the edges. 16000 Hz sits at 0.968, which gives 0.935 and is cut to 0.92, so its pill
        // starts at 0.96 of the free width.
        const double align = std::clamp(2.0 * frequencyToNormalizedX(f) - 1.0, -0.92, 0.92);
        const double x = (align + 1.0) / 2.0 * (w - size.width());
        pills.push_back({QRectF(QPointF(x, h - 2.0 - size.height()), size), std::move(text)});
    }
    if (pills == pills_ && font == pillFont_) return;
    // Where a pill went, came or changed.
    QRegion changed;
    const bool sameFont = font == pillFont_;
    // With a new font every old and new pill is repainted, since equal rectangles and texts can
    // still look different. Otherwise only pills found in one of the lists count.
    for (const Pill& pill : pills_)
        if (!sameFont || std::find(pills.begin(), pills.end(), pill) == pills.end())
            changed += paintedExtent(pill.rect);
    for (const Pill& pill : pills)
        if (!sameFont || std::find(pills_.begin(), pills_.end(), pill) == pills_.end())
            changed += paintedExtent(pill.rect);
    pills_ = std::move(pills);
    pillFont_ = font;
    update(changed);
}

std::vector<double> ChartAxesOverlay::buildTicks(double min, double max, double step) {
    std::vector<double> ticks;
    const double span = max - min;
    // The negated comparisons also reject NaN, which would pass a plain test for zero or less.
    if (!std::isfinite(span) || !(span > 0.0) || !(step > 0.0)) return ticks;
    // Rounding removes the drift of repeated addition, so a third step of 0.1 gives 0.3. The cap
    // also ends the loop when the step is too small to change v. A range of 0 to 25 by 10 gives 0,
    // 10, 20 and then 25.
    for (double v = min; v <= max + 1e-9 && ticks.size() < 300; v += step)
        ticks.push_back(QString::number(v, 'f', 6).toDouble());
    if (ticks.empty() || std::abs(ticks.back() - max) > 1e-6) ticks.push_back(max);
    return ticks;
}

std::vector<double> ChartAxesOverlay::filterTicksByHeight(const std::vector<double>& ticks, double height) {
    const std::size_t n = ticks.size();
    if (n <= 2 || height / static_cast<double>(n) >= 22.0) return ticks;
    std::vector<double> thinned{ticks.front()};
    // Stops before the last tick, which is added separately so that both ends survive. Eleven
    // ticks in 200 px have 18 px each and become indexes 0, 2, 4, 6, 8 and 10; in 50 px those six
    // are still too close, leaving 0, 5 and 10.
    for (std::size_t i = 2; i + 2 <= n; i += 2) thinned.push_back(ticks[i]);
    thinned.push_back(ticks.back());
    if (height / static_cast<double>(thinned.size()) >= 10.0) return thinned;
    return {ticks.front(), ticks[n / 2], ticks.back()};
}

// The maximum lies at the top, so dy falls as the value rises: -15 on a scale of -60 to 0 in 200
// px gives 50. Values outside the range stick to the nearer edge, and an unusable range or height
// gives 0.
double ChartAxesOverlay::valueToDy(double value, const ChartAxisOverlayScale& scale, double height) {
    const double span = scale.max - scale.min;
    if (!std::isfinite(span) || !(span > 0.0) || !std::isfinite(height) || !(height > 0.0)) return 0.0;
    return (1.0 - std::clamp((value - scale.min) / span, 0.0, 1.0)) * height;
}

std::vector<ChartAxesOverlay::PlacedLabel> ChartAxesOverlay::placeTickLabels(const std::vector<double>& ticks,
                                                                             const ChartAxisOverlayScale& scale,
                                                                             double height) {
    struct Candidate {
        double lineDy, labelDy, tick;
    };
    std::vector<Candidate> candidates;
    for (double tick : ticks) {
        const double lineDy = valueToDy(tick, scale, height);
        // The inner max keeps the upper bound from falling below 10 in frames under 40 px, because
        // std::clamp needs ordered bounds.
        candidates.push_back({lineDy, std::clamp(lineDy, 10.0, std::max(height - 30.0, 10.0)), tick});
    }
    // Labels that sit on their own line win over shifted ones, and ties keep tick order. In 200 px
    // a top tick moved from 0 to 10 is dropped if another label already stands at 20. The result
    // is therefore in placing order, not by value.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return std::abs(a.labelDy - a.lineDy) < std::abs(b.labelDy - b.lineDy);
    });
    std::vector<PlacedLabel> placed;
    for (const Candidate& c : candidates) {
        const bool clear = std::none_of(placed.begin(), placed.end(),
                                        [&](const PlacedLabel& p) { return std::abs(p.dy - c.labelDy) < 18.0; });
        if (clear) placed.push_back({c.labelDy, c.tick});
    }
    return placed;
}

std::vector<ChartAxesOverlay::PlacedLabel> ChartAxesOverlay::labelsFor(const ChartAxisOverlayScale& scale, double height) {
    return placeTickLabels(filterTicksByHeight(buildTicks(scale.min, scale.max, scale.step), height), scale, height);
}

QString ChartAxesOverlay::labelText(const ChartAxisOverlayScale& scale, double tick) {
    if (scale.labelFor) {
        if (auto text = scale.labelFor(tick)) return *text;
    }
    return QString::number(static_cast<qlonglong>(std::round(tick)));
}

std::vector<double> ChartAxesOverlay::octaveFrequencies(double width) {
    // Each label gets at least 50 px with ten labels and 60 px with five: 500 px shows ten, 400 px
    // five, and anything under 300 px three.
    if (width / 10.0 >= 50.0) return {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    if (width / 10.0 >= 30.0) return {63, 250, 1000, 4000, 16000};
    return {125, 1000, 8000};
}

QString ChartAxesOverlay::formatOctaveLabel(double hertz) {
    QLocale locale(currentLocaleTag());
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (hertz >= 1000.0) return locale.toString(hertz / 1000.0, 'g', 6) + QStringLiteral("k");
    return locale.toString(hertz, 'g', 6);
}

double ChartAxesOverlay::frequencyToNormalizedX(double hertz) {
    // Zero, negative and NaN input must not reach the logarithm. 1000 Hz gives (3 - 1.301) / 3,
    // about 0.566.
    if (!(hertz > 0.0)) return 0.0;
    const double low = std::log10(20.0);
    const double high = std::log10(20000.0);
    return std::clamp((std::log10(hertz) - low) / (high - low), 0.0, 1.0);
}

QFont ChartAxesOverlay::labelFont() const {
    const AppThemeData& theme = themeDataOf(this);
    TextStyle style = AppTypography::chartTick(theme.colors.accent);
    style.size = kLabelPixelSize;
    QFont font = style.font(QFont(theme.fontFamily));
    font.setPixelSize(static_cast<int>(kLabelPixelSize));
    return font;
}

QSizeF ChartAxesOverlay::pillSize(const QFont& font, const QFontMetricsF& metrics, const QString& text) {
    // Advances belong to one font, so another font empties the cache; the limit of 512 texts keeps
    // changing labels from growing it without end. The metrics passed in must be those of the same
    // font.
    if (font != advancesFont_ || advances_.size() >= 512) {
        advances_.clear();
        advancesFont_ = font;
    }
    auto advance = advances_.constFind(text);
    if (advance == advances_.constEnd()) advance = advances_.insert(text, metrics.horizontalAdvance(text));
    return {std::ceil(*advance) + 2 * kPadX, std::ceil(metrics.height()) + 2 * kPadY};
}

void ChartAxesOverlay::paintPill(QPainter& painter, const QRectF& pill, const QString& text) {
    const AppThemeData& theme = themeDataOf(this);
    QColor fill = theme.colors.plate;
    fill.setAlpha(220);
    QPainterPath path;
    path.addRoundedRect(pill, 4.0, 4.0);
    painter.fillPath(path, fill);
    const QRectF textBox = pill.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    if (theme.dark) {
        // The colour is part of the key, so a theme with another shadow colour gets its own image.
        const QString key = text + QChar(0x1F) + QString::number(theme.colors.shadow.rgba());
        auto it = shadows_.find(key);
        if (it == shadows_.end()) {
            const int margin = kShadowMargin;
            QImage layer(textBox.size().toSize() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            QPainter p(&layer);
            p.setFont(labelFont());
            p.setPen(theme.colors.shadow);
            p.drawText(QRectF(margin, margin, textBox.width(), textBox.height()), Qt::AlignCenter, text);
            // The painter must let go of the image before it is blurred.
            p.end();
            it = shadows_.insert(key, blurImage(layer, sigmaForBlurRadius(kShadowBlur)));
        }
        painter.drawImage(textBox.topLeft() - QPointF(kShadowMargin, kShadowMargin), *it);
    }
    painter.setFont(labelFont());
    painter.setPen(theme.colors.accent);
    // The spare pixel keeps rounding from eliding a text that fits the pill measured for it.
    painter.drawText(textBox, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(labelFont()).elidedText(text, Qt::ElideRight, textBox.width() + 1.0));
}

// A layout started here requests its own update, so changed pills outside the exposed part follow
// in a later paint. The fonts match by then, so this does not loop.
void ChartAxesOverlay::paintEvent(QPaintEvent* event) {
    // A font of another theme lays the pills out again first.
    if (labelFont() != pillFont_) layoutPills();
    QPainter painter(this);
    // Only the pills that reach into the exposed part: something small moving over the chart repaints just that.
    const QRegion& exposed = event->region();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Pill& pill : pills_)
        if (exposed.intersects(paintedExtent(pill.rect))) paintPill(painter, pill.rect, pill.text);
}

}  // namespace quorvalen
