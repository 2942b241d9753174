#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"

namespace quorvalen {

class ProgressRing;

// Starts a delay measurement: the timer mark and "Measure delay", or while measuring a spinner
// and "Measuring delay..." and no press. Compact, it shows the short label with the full one as
// its tooltip. Sizes follow the scale.
class DelayMeasureButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Inputs {
        bool isMeasuring = false;
        bool compact = false;
        double scale = 1.0;
        // None: 14 x scale, kept between 11 and 18.
        std::optional<double> labelFontSize;
    };

    DelayMeasureButton(Scheduler& scheduler, std::function<void()> onPressed, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    // The label drawn: the short one when compact.
    QString label() const;
    int markSize() const;
    int leastHeight() const;
    bool showsSpinner() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont labelFont() const;
    void refresh();

    Inputs inputs_;
    ProgressRing* spinner_;
};

}  // namespace quorvalen
