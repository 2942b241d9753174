#pragma once

#include <QPainterPath>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "screens/kivo_dj/models/kivo_enums.h"
#include "screens/kivo_dj/widgets/kivo_steppable.h"
#include "screens/kivo_dj/widgets/mixer_scale.h"

namespace quorvalen {

// The drawing of a deck's three-band equalizer: zero line, a smooth line through the knobs, the knobs.
struct ChartPainter {
    MixerScale scale{9, 9};
    std::array<double, 3> values{};
    EqBand selected = EqBand::bass;

    static QRectF plotOf(const QSizeF& size);
    QPointF knobCenter(const QRectF& plot, EqBand band) const;
    QPainterPath curveThrough(const QRectF& plot) const;
    // The band whose column centre lies closest to x; the earlier on a tie, mid without a plot width.
    static EqBand nearestBand(const QRectF& plot, double x);
    void paint(QPainter& painter, const QSizeF& size) const;
    bool operator==(const ChartPainter& other) const {
        return scale.below() == other.scale.below() && scale.above() == other.scale.above() &&
               values == other.values && selected == other.selected;
    }
};

// One deck's equalizer chart: a touch away from the selected knob selects the band under it; a drag
// that starts on the selected knob moves that band. Values and selection belong to the owner.
class KivoEqChart : public QWidget, public KivoSteppable {
    Q_OBJECT
public:
    static constexpr double kKnobReach = 32;

    struct Callbacks {
        std::function<void(EqBand)> onSelect;
        std::function<void(EqBand, double)> onDrag;
        std::function<void(int)> onStep;
    };

    KivoEqChart(MixerScale scale, std::array<double, 3> values, EqBand selected, Callbacks callbacks,
                const QString& label, std::array<QString, 3> bandNames, QWidget* parent = nullptr);

    void setValues(std::array<double, 3> values, EqBand selected);
    const ChartPainter& painter() const { return painter_; }
    bool isDragging() const { return drag_.has_value(); }
    bool startsOnKnob(const QPointF& local) const;

    void assistiveStep(int direction) override;
    QStringList assistiveActions() const override;
    void doAssistiveAction(const QString& name) override;

    QSize sizeHint() const override { return {416, 266}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Drag {
        int pointer;
        EqBand band;
        double startY;
        double startPosition;
    };
    void down(int pointer, const QPointF& at);
    void moved(int pointer, const QPointF& at);

    ChartPainter painter_;
    Callbacks callbacks_;
    std::array<QString, 3> bandNames_;
    std::optional<Drag> drag_;
};

}  // namespace quorvalen
