#pragma once

#include <QWidget>
#include <functional>

#include "screens/kivo_dj/widgets/kivo_steppable.h"
#include "screens/kivo_dj/widgets/mixer_scale.h"

namespace quorvalen {

// A one-line mixer fader. A touch-down and every drag along its axis report the value under the
// finger (absolute); keyboard arrows and the accessible increase and decrease actions step it.
// It holds no value of its own beyond what its owner sets.
// The property a control sets when it takes horizontal drags for itself (no page turns under it).
inline constexpr const char* kTakesHorizontalDrags = "kivoTakesHorizontalDrags";

class KivoMixerFader : public QWidget, public KivoSteppable {
    Q_OBJECT
public:
    KivoMixerFader(MixerScale scale, double value, std::function<void(double)> onChange,
                   std::function<void(int)> onStep, const QString& label, Qt::Orientation axis,
                   QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }
    const MixerScale& scale() const { return scale_; }
    Qt::Orientation axis() const { return axis_; }
    // The step callback, as the accessible actions call it.
    void step(int direction);
    void assistiveStep(int direction) override { step(direction); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(48, 48); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void report(const QPointF& local);
    double length() const;

    MixerScale scale_;
    double value_;
    std::function<void(double)> onChange_;
    std::function<void(int)> onStep_;
    Qt::Orientation axis_;
};

}  // namespace quorvalen
