/*
 * Shows two level meters and a delay in one row that fits itself to the width it is given.
 * relayout handles geometry: it measures sample texts, decides whether the logos fit, and
 * otherwise scales the whole row down. refresh handles content: it writes texts and colours from
 * the last inputs once theme data can be found. Resizing leads to the first, new inputs to the
 * second, and showing the widget to both. relayout reaches the spacers by their index, so the
 * order in which the constructor and makeMeter add items must match it.
 */
#include "screens/landing/widgets/levels_section.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "screens/ai_alignment/widgets/neon_logo.h"
#include "theme/app_theme.h"
#include "utils/landing_texts.h"
#include "utils/vu_levels.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

// Sizes at scale 1; relayout multiplies them by the current scale.
constexpr int kIcon = 20;
constexpr double kValuePoints = 16, kDelayPoints = 20, kUnitPoints = 12;

QFont styled(double points, int weight) {
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(QFont::Weight(weight));
    return font;
}

void setColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Icon, 4, value, 8 per meter; "dBFS", 16; icon, 4, delay, 4, "ms".
double naturalWidth(const LevelsSection::TextWidths& w) {
    // With text widths value 40, delay 50, dBFS 30 and ms 20 this is 72 * 2 + 30 + 16 + 98 = 288.
    return (kIcon + 4 + w.value + 8) * 2 + w.dbfs + 16 + (kIcon + 4 + w.delay + 4 + w.ms);
}

}  // namespace

// Takes off everything but the logos, halves the rest and leaves 8 after each logo. The 24 is an
// icon with its gap, the 40 an icon, its gap and the 16 before the delay. With text widths 40, 50,
// 30 and 20 the fixed part is 288: 500 wide gives 212 / 2 - 8 = 98, 600 wide gives 148 and is
// capped at kMaxLogoWidth. Narrow widths give negative results, which relayout treats as no room.
double LevelsSection::logoWidthFor(double available, const TextWidths& w) {
    return std::min((available - ((w.value + 24 + 8) * 2 + w.dbfs + (w.delay + 40 + 4 + w.ms))) / 2 - 8,
                    kMaxLogoWidth);
}

LevelsSection::LevelsSection(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
    setObjectName("levels_bar_row");
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    // The row adapts to the width it gets: the layout must not hold it at the logos' width.
    row_->setSizeConstraint(QLayout::SetNoConstraint);
    // Ignored lets the parent give any width, whatever the size hint says.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    measurement_ = makeMeter(scheduler, "levels_vu_measurement", "levels_vu_measurement_value",
                             "levels_vu_measurement_logo");
    reference_ = makeMeter(scheduler, "levels_vu_reference", "levels_vu_reference_value", "levels_vu_reference_logo");
    measurement_.icon->setKind(LineIconKind::microphone);
    reference_.icon->setKind(LineIconKind::cable);
    row_->addWidget(measurement_.box);
    row_->addWidget(reference_.box);
    dbfsUnit_ = new QLabel(QStringLiteral("dBFS"), this);
    row_->addWidget(dbfsUnit_);
    // This gap is item 3 of the row, after both meters and the unit; relayout resizes it by that
    // index.
    row_->addSpacing(16);

    auto* delay = new QWidget(this);
    delay->setObjectName("levels_instant_delay");
    delayRow_ = new QHBoxLayout(delay);
    delayRow_->setContentsMargins(0, 0, 0, 0);
    delayRow_->setSpacing(4);
    timer_ = new LineIcon(LineIconKind::clock, kIcon, delay);
    timer_->setAccessibleName(LandingTexts::delayInstantLabel());
    delayValue_ = new QLabel(delay);
    delayValue_->setObjectName("levels_instant_delay_value");
    delayValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    delayUnit_ = new QLabel(QStringLiteral("ms"), delay);
    delayUnit_->setObjectName("levels_instant_delay_unit");
    delayRow_->addWidget(timer_);
    delayRow_->addWidget(delayValue_);
    delayRow_->addWidget(delayUnit_);
    row_->addWidget(delay);
    // The stretch must stay the last item, since relayout finds it as count() - 1.
    row_->addStretch(1);
    // logoWidth_ starts at -1, which no layout yields, so this first call cannot return early.
    relayout();
    refresh();
}

LevelsSection::Meter LevelsSection::makeMeter(Scheduler& scheduler, const char* key, const char* valueKey,
                                              const char* logoKey) {
    // The items end up as icon 0, gap 1, value 2, gap 3, logo 4, gap 5, stretch 6. relayout
    // changes gaps 1, 3 and 5 by index, so an item added in between would break its spacerItem()
    // calls.
    Meter meter;
    meter.box = new QWidget(this);
    meter.box->setObjectName(key);
    meter.layout = new QHBoxLayout(meter.box);
    meter.layout->setContentsMargins(0, 0, 0, 0);
    meter.layout->setSpacing(0);
    meter.icon = new LineIcon(LineIconKind::microphone, kIcon, meter.box);
    meter.value = new QLabel(meter.box);
    meter.value->setObjectName(valueKey);
    meter.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    meter.logo = new NeonLogo(scheduler, meter.box);
    meter.logo->setObjectName(logoKey);
    meter.layout->addWidget(meter.icon);
    meter.layout->addSpacing(4);
    meter.layout->addWidget(meter.value);
    meter.layout->addSpacing(8);
    meter.layout->addWidget(meter.logo);
    meter.layout->addSpacing(8);
    meter.layout->addStretch(1);
    return meter;
}

LevelsSection::TextWidths LevelsSection::textWidths() const {
    // Measured at full size from fixed sample texts, so the layout does not shift as the digits
    // change. The samples give minimum widths: a delay longer than "10.00" can still widen its
    // label.
    const QFontMetricsF value(styled(kValuePoints, 700), this);
    const QFontMetricsF delay(styled(kDelayPoints, 700), this);
    const QFontMetricsF unit(styled(kUnitPoints, 500), this);
    return {value.horizontalAdvance(LandingTexts::decimalValue(1, -60.0)),
            delay.horizontalAdvance(LandingTexts::decimalValue(2, 10.0)), unit.horizontalAdvance(QStringLiteral("dBFS")),
            unit.horizontalAdvance(QStringLiteral("ms"))};
}

void LevelsSection::relayout() {
    const TextWidths widths = textWidths();
    const double logo = logoWidthFor(width(), widths);
    const bool withLogos = logo >= kMinLogoWidth;
    // The scale never rises above 1, and the floor of 0.05 keeps font sizes positive at width 0. A
    // natural width of 288 in 216 pixels gives 0.75.
    const double scale = withLogos ? 1.0 : std::clamp(width() / naturalWidth(widths), 0.05, 1.0);
    const double newLogo = withLogos ? logo : 0.0;
    // Once the logos have reached their cap, further widening gives the same pair and nothing is
    // touched.
    if (newLogo == logoWidth_ && scale == scale_) return;
    logoWidth_ = newLogo;
    scale_ = scale;

    const int icon = std::max(1, int(std::lround(kIcon * scale)));
    for (Meter* meter : {&measurement_, &reference_}) {
        meter->icon->setFixedSize(icon, icon);
        meter->value->setFont(styled(kValuePoints * scale, 700));
        // Rounded up so that the sample text is not cut by a fraction of a pixel.
        meter->value->setMinimumWidth(int(std::ceil(widths.value * scale)));
        meter->layout->itemAt(1)->spacerItem()->changeSize(int(std::lround(4 * scale)), 0);
        meter->layout->itemAt(3)->spacerItem()->changeSize(int(std::lround(8 * scale)), 0);
        meter->logo->setVisible(withLogos);
        meter->layout->itemAt(5)->spacerItem()->changeSize(withLogos ? 8 : 0, 0);
        // Rounded down so that the two logos together stay within the width worked out for them.
        if (withLogos) meter->logo->setFixedSize(int(std::floor(logo)), int(std::floor(logo / NeonLogo::kAspect)));
        // With the logos the meters share the free width; without, the row keeps its natural width.
        row_->setStretchFactor(meter->box, withLogos ? 1 : 0);
        meter->layout->invalidate();
    }
    row_->itemAt(3)->spacerItem()->changeSize(int(std::lround(16 * scale)), 0);
    // Without logos the trailing stretch takes the spare width and keeps the row at the left; with
    // them it must give way to the meters.
    row_->setStretch(row_->count() - 1, withLogos ? 0 : 1);
    dbfsUnit_->setFont(styled(kUnitPoints * scale, 500));
    timer_->setFixedSize(icon, icon);
    delayValue_->setFont(styled(kDelayPoints * scale, 700));
    delayValue_->setMinimumWidth(int(std::ceil(widths.delay * scale)));
    delayUnit_->setFont(styled(kUnitPoints * scale, 500));
    delayRow_->setSpacing(int(std::lround(4 * scale)));
    // Changing a spacer's size does not notify the layout, so the row is told to measure again.
    row_->invalidate();
}

// A minimum width of 0 lets the parent shrink the row below its natural width, which is when
// scaling takes over.
QSize LevelsSection::minimumSizeHint() const { return {0, sizeHint().height()}; }

void LevelsSection::setInputs(const Inputs& inputs) {
    inputs_ = inputs;
    refresh();
}

void LevelsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) refresh();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange) {
        // New fonts can change the text widths while logo width and scale come out the same; the
        // impossible value forces the layout through.
        logoWidth_ = -1.0;
        relayout();
    }
}

void LevelsSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void LevelsSection::setMeter(Meter& meter, bool live, double dbfs) {
    const AppThemeData& theme = themeDataOf(this);
    // Live finite levels are clamped: -72.3 becomes -60 and 3 becomes 0. Positive infinity counts
    // as 0; NaN, negative infinity and a meter that is not live count as -60.
    const double level = live && std::isfinite(dbfs) ? std::clamp(dbfs, -60.0, 0.0) : (live && dbfs > 0 ? 0.0 : -60.0);
    meter.value->setText(live ? LandingTexts::decimalValue(1, level) : LandingTexts::notAvailableValue());
    const VuZone zone = zoneForDbfs(level);
    QColor color = theme.colors.dim;
    if (live) {
        switch (zone) {
            case VuZone::green: color = theme.colors.meterLow; break;
            case VuZone::yellow: color = theme.colors.meterMid; break;
            case VuZone::red: color = theme.colors.meterHigh; break;
        }
    }
    setColor(meter.value, color);
    meter.icon->setColor(theme.colors.textSecondary);
    // An idle meter still updates its logo, using the fraction for -60 dBFS, so no old level stays
    // lit.
    meter.logo->setInputs(fractionOf(level), zone == VuZone::red, false);
}

void LevelsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The width or the theme may have become known since construction, so both steps run again.
    relayout();
    refresh();
}

void LevelsSection::refresh() {
    if (!findThemeData(this)) return;  // coloured once it is inside the application
    const AppThemeData& theme = themeDataOf(this);
    timer_->setColor(theme.colors.textSecondary);
    measurement_.icon->setAccessibleName(LandingTexts::measurementLabel());
    reference_.icon->setAccessibleName(LandingTexts::referenceLabel());
    setMeter(measurement_, inputs_.analyzing, inputs_.measurementDbfs);
    // The reference needs a running analysis and a present signal; otherwise it shows the
    // not-available text in the dim colour.
    setMeter(reference_, inputs_.analyzing && inputs_.referencePresent, inputs_.referenceDbfs);
    const bool delayKnown = inputs_.analyzing && inputs_.instantDelaySeconds.has_value();
    // The input is in seconds and the label in milliseconds: 0.0125 s is passed on as 12.5.
    delayValue_->setText(delayKnown ? LandingTexts::decimalValue(2, *inputs_.instantDelaySeconds * 1000.0)
                                    : LandingTexts::notAvailableValue());
    setColor(delayValue_, delayKnown ? theme.colors.textPrimary : theme.colors.dim);
    setColor(dbfsUnit_, theme.colors.textSecondary);
    setColor(delayUnit_, theme.colors.textSecondary);
}

}  // namespace quorvalen
