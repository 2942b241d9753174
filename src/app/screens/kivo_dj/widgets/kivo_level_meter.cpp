/*
 * Draws a signal level as a solid bar over three dimmed zones and names its zone for assistive
 * tools. The owner passes level, zone and thresholds to setReading(), which stores them in
 * painter_; paintEvent() draws from that state and speak() builds the accessible name from it. The
 * level is not compared with the thresholds here: the zone comes from the caller and colours the
 * whole bar.
 */
#include "screens/kivo_dj/widgets/kivo_level_meter.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

namespace quorvalen {

MeterZone meterZoneOf(KivoMeterZone zone) {
    switch (zone) {
        case KivoMeterZone::green: return MeterZone::green;
        case KivoMeterZone::yellow: return MeterZone::yellow;
        case KivoMeterZone::red: return MeterZone::red;
    }
    // Reached only by a value that is none of the enumerators, which then counts as green.
    return MeterZone::green;
}

QColor LevelMeterPainter::colorOf(MeterZone zone) {
    switch (zone) {
        case MeterZone::green: return QColor::fromRgba(0xFF31D37A);
        case MeterZone::yellow: return QColor::fromRgba(0xFFF2C94C);
        case MeterZone::red: return QColor::fromRgba(0xFFE74C3C);
    }
    return QColor::fromRgba(0xFF31D37A);
}

QRectF LevelMeterPainter::span(const QSizeF& size, double a, double b) const {
    if (axis == Qt::Vertical) return QRectF(QPointF(0, (1 - b) * size.height()), QPointF(size.width(), (1 - a) * size.height()));
    return QRectF(QPointF(a * size.width(), 0), QPointF(b * size.width(), size.height()));
}

void LevelMeterPainter::paint(QPainter& painter, const QSizeF& size) const {
    const auto dimmed = [](QColor c) {
        c.setAlphaF(0.3);
        return c;
    };
    painter.fillRect(span(size, 0, yellow), dimmed(colorOf(MeterZone::green)));
    painter.fillRect(span(size, yellow, red), dimmed(colorOf(MeterZone::yellow)));
    painter.fillRect(span(size, red, 1), dimmed(colorOf(MeterZone::red)));
    // Clamped so that a level above 1 fills the bar without leaving it; at 0 or less just the
    // dimmed zones show.
    const double shown = std::clamp(level, 0.0, 1.0);
    if (shown > 0) painter.fillRect(span(size, 0, shown), colorOf(zone));
}

KivoLevelMeter::KivoLevelMeter(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    speak();
}

void KivoLevelMeter::setReading(double level, MeterZone zone, double yellow, double red) {
    LevelMeterPainter next = painter_;
    next.level = level;
    next.zone = zone;
    next.yellow = yellow;
    next.red = red;
    if (next == painter_) return;
    // Compared before painter_ is overwritten, while speak() has to come after, since it reads the
    // new zone from there. A move within one zone repaints but leaves the spoken name alone.
    const bool zoneChanged = next.zone != painter_.zone;
    painter_ = next;
    if (zoneChanged) speak();
    update();
}

void KivoLevelMeter::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    speak();
}

void KivoLevelMeter::speak() {
    QString zone;
    switch (painter_.zone) {
        case MeterZone::green: zone = pickFor(this, "green zone", "zona verde", "zona verde"); break;
        case MeterZone::yellow: zone = pickFor(this, "yellow zone", "zona amarilla", "zona amarela"); break;
        case MeterZone::red: zone = pickFor(this, "red zone", "zona roja", "zona vermelha"); break;
    }
    setAccessibleName(label_ + QStringLiteral(": ") + zone);
}

void KivoLevelMeter::changeEvent(QEvent* event) {
    // The zone's words depend on the language; label_ stays as the owner last gave it.
    if (event->type() == QEvent::LanguageChange) speak();
    QWidget::changeEvent(event);
}

void KivoLevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter_.paint(painter, QSizeF(size()));
}

}  // namespace quorvalen
