#pragma once

#include <QColor>
#include <QWidget>

#include "screens/kivo_dj/models/kivo_enums.h"

namespace quorvalen {

enum class KivoMeterZone;

// The meter zone of a desk meter view.
MeterZone meterZoneOf(KivoMeterZone zone);

// The drawing of a level meter: the three zones dimmed, the level solid in the colour of its zone.
struct LevelMeterPainter {
    double level = 0;
    MeterZone zone = MeterZone::green;
    double yellow = 0.75;
    double red = 0.9;
    Qt::Orientation axis = Qt::Vertical;
    bool operator==(const LevelMeterPainter&) const = default;

    static QColor colorOf(MeterZone zone);
    // The rectangle of the span a..b of the scale: upright from the bottom, lying from the left.
    QRectF span(const QSizeF& size, double a, double b) const;
    void paint(QPainter& painter, const QSizeF& size) const;
};

// The desk's signal-level bar; no peak hold, it follows the reading it is given.
class KivoLevelMeter : public QWidget {
    Q_OBJECT
public:
    KivoLevelMeter(const QString& label, QWidget* parent = nullptr);

    void setReading(double level, MeterZone zone, double yellow, double red);
    void setLabel(const QString& label);
    const LevelMeterPainter& painter() const { return painter_; }

    QSize sizeHint() const override { return {14, 160}; }
    QSize minimumSizeHint() const override { return {4, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void speak();

    QString label_;
    LevelMeterPainter painter_;
};

}  // namespace quorvalen
