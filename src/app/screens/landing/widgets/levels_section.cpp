#include "screens/landing/widgets/levels_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>
#include <cmath>

#include "theme/app_theme.h"
#include "utils/landing_texts.h"
#include "utils/vu_levels.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

QFont styled(int points, int weight) {
    QFont font;
    font.setPointSize(points);
    font.setWeight(QFont::Weight(weight));
    return font;
}

void setColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

LevelsSection::LevelsSection(QWidget* parent) : QWidget(parent) {
    setObjectName("levels_bar_row");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    measurement_ = makeMeter("levels_vu_measurement", "levels_vu_measurement_value");
    reference_ = makeMeter("levels_vu_reference", "levels_vu_reference_value");
    measurement_.icon->setKind(LineIconKind::microphone);
    reference_.icon->setKind(LineIconKind::cable);
    for (Meter* meter : {&measurement_, &reference_}) {
        row->addWidget(meter->icon->parentWidget());
    }
    dbfsUnit_ = new QLabel(QStringLiteral("dBFS"), this);
    dbfsUnit_->setFont(styled(12, 500));
    row->addWidget(dbfsUnit_);
    row->addSpacing(16);

    auto* delay = new QWidget(this);
    delay->setObjectName("levels_instant_delay");
    auto* delayRow = new QHBoxLayout(delay);
    delayRow->setContentsMargins(0, 0, 0, 0);
    delayRow->setSpacing(4);
    timer_ = new LineIcon(LineIconKind::clock, 20, delay);
    auto* timer = timer_;
    timer->setAccessibleName(LandingTexts::delayInstantLabel());
    delayValue_ = new QLabel(delay);
    delayValue_->setObjectName("levels_instant_delay_value");
    delayValue_->setFont(styled(20, 700));
    delayUnit_ = new QLabel(QStringLiteral("ms"), delay);
    delayUnit_->setObjectName("levels_instant_delay_unit");
    delayUnit_->setFont(styled(12, 500));
    delayRow->addWidget(timer);
    delayRow->addWidget(delayValue_);
    delayRow->addWidget(delayUnit_);
    row->addWidget(delay);
    row->addStretch(1);
    refresh();
}

LevelsSection::Meter LevelsSection::makeMeter(const char* key, const char* valueKey) {
    auto* box = new QWidget(this);
    box->setObjectName(key);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(4);
    Meter meter;
    meter.icon = new LineIcon(LineIconKind::microphone, 20, box);
    meter.value = new QLabel(box);
    meter.value->setObjectName(valueKey);
    meter.value->setFont(styled(16, 700));
    layout->addWidget(meter.icon);
    layout->addWidget(meter.value);
    return meter;
}

void LevelsSection::setInputs(const Inputs& inputs) {
    inputs_ = inputs;
    refresh();
}

void LevelsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) refresh();
}

void LevelsSection::setMeter(Meter& meter, bool live, double dbfs) {
    const AppThemeData& theme = themeDataOf(this);
    const double level = live && std::isfinite(dbfs) ? std::clamp(dbfs, -60.0, 0.0) : (live && dbfs > 0 ? 0.0 : -60.0);
    meter.value->setText(live ? LandingTexts::decimalValue(1, level) : LandingTexts::notAvailableValue());
    QColor color = theme.colors.dim;
    if (live) {
        switch (zoneForDbfs(level)) {
            case VuZone::green: color = theme.colors.meterLow; break;
            case VuZone::yellow: color = theme.colors.meterMid; break;
            case VuZone::red: color = theme.colors.meterHigh; break;
        }
    }
    setColor(meter.value, color);
    meter.icon->setColor(theme.colors.textSecondary);
}

void LevelsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void LevelsSection::refresh() {
    if (!findThemeData(this)) return;  // coloured once it is inside the application
    const AppThemeData& theme = themeDataOf(this);
    timer_->setColor(theme.colors.textSecondary);
    measurement_.icon->setAccessibleName(LandingTexts::measurementLabel());
    reference_.icon->setAccessibleName(LandingTexts::referenceLabel());
    setMeter(measurement_, inputs_.analyzing, inputs_.measurementDbfs);
    setMeter(reference_, inputs_.analyzing && inputs_.referencePresent, inputs_.referenceDbfs);
    const bool delayKnown = inputs_.analyzing && inputs_.instantDelaySeconds.has_value();
    delayValue_->setText(delayKnown ? LandingTexts::decimalValue(2, *inputs_.instantDelaySeconds * 1000.0)
                                    : LandingTexts::notAvailableValue());
    setColor(delayValue_, delayKnown ? theme.colors.textPrimary : theme.colors.dim);
    setColor(dbfsUnit_, theme.colors.textSecondary);
    setColor(delayUnit_, theme.colors.textSecondary);
}

}  // namespace quorvalen
