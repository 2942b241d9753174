#pragma once

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/system_view/model/system_view_model.h"
#include "screens/system_view/model/via_band.h"
#include "screens/system_view/system_view_format.h"

class QPainter;

namespace quorvalen {

class FrameAnimation;
struct QuorvalenTheme;

// One way's band as drawn, in ruler fractions, with its height share and colour strength.
struct BandShape {
    double lowSkirt = 0.0;
    double lowCut = 0.0;
    double highCut = 0.0;
    double highSkirt = 0.0;
    double rise = 0.0;
    double emphasis = 0.0;

    static BandShape of(const std::optional<ViaBand>& band, double emphasis, double rise);
    BandShape flattened(double emphasis) const;
    // A band that appears (rise 0) rises in place instead of sliding in from the left end.
    static BandShape lerp(BandShape a, const BandShape& b, double t);
    static bool areSame(const QList<BandShape>& a, const QList<BandShape>& b);

    bool operator==(const BandShape&) const = default;
};

// Paints the ruler, the bands and the cut marks of the strip for one frame.
class BandStripPainter {
public:
    struct CutLabel {
        double frequencyHz = 0.0;
        QRectF box;
        int row = 0;
    };

    BandStripPainter(QList<BandShape> shapes, QList<QColor> colours, QList<double> cuts, double cutOpacity,
                     const SystemViewFormat& format, QFont textStyle, const QuorvalenTheme& theme);

    void paint(QPainter& canvas, const QSizeF& size) const;
    // Where each cut label goes on a strip of that width, in two rows.
    QList<CutLabel> cutLabels(double width) const;
    static QRectF plotIn(const QSizeF& size);

private:
    QList<BandShape> shapes_;
    QList<QColor> colours_;
    QList<double> cuts_;
    double cutOpacity_;
    const SystemViewFormat& format_;
    QFont textStyle_;
    const QuorvalenTheme& theme_;
};

// The narrow strip of the system view with the band of each declared way; a tap points a way.
class ViaBandStrip : public QWidget {
    Q_OBJECT
public:
    using PointAction = std::function<void(const std::optional<QString>&)>;
    static constexpr Millis kRise{620};
    static constexpr Millis kSlide{420};

    ViaBandStrip(Scheduler& scheduler, SystemViewModel model, std::optional<QString> selectedWayId,
                 PointAction onPoint, SystemViewFormat format, QWidget* parent = nullptr);
    ~ViaBandStrip() override;

    void setConfiguration(SystemViewModel model, std::optional<QString> selectedWayId);
    // The shapes drawn now, eased.
    QList<BandShape> shapesNow() const;
    QList<BandShape> shapesOn(bool grown) const;
    double slideValue() const;
    void pointAt(const QPointF& tap, const QSizeF& size);

    QSize sizeHint() const override { return {480, 96}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void slideOver(Millis duration);

    Scheduler& scheduler_;
    SystemViewModel model_;
    std::optional<QString> selectedWayId_;
    PointAction onPoint_;
    SystemViewFormat format_;
    std::unique_ptr<FrameAnimation> slide_;
    double jumped_ = 0.0;  // the value while no animation runs
    QList<BandShape> from_;
    QList<BandShape> to_;
};

}  // namespace quorvalen
