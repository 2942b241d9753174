#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"
#include "utils/chart_layout.h"

class QLabel;

namespace quorvalen {

class FrameAnimation;

// A text that cross-fades from the previous text to a new one.
class FadingText : public QWidget {
    Q_OBJECT
public:
    FadingText(Scheduler& scheduler, Millis duration, QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& text);
    void setPixelSize(int size, int weight);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QString previous_;
    FrameAnimation* fade_;
    int pixelSize_ = 14;
    int weight_ = 600;
};

// A slider with two thumbs over [lower, upper] in 0.5 dB steps. Reports every step of a drag and
// its end, each as (min, max) made valid by clampMagnitudeAxisRange.
class DbRangeSlider : public QWidget {
    Q_OBJECT
public:
    DbRangeSlider(double lowerDb, double upperDb, QWidget* parent = nullptr);

    int divisions() const { return divisions_; }
    double minValue() const { return valueAt(low_); }
    double maxValue() const { return valueAt(high_); }
    void setValues(double minDb, double maxDb);
    bool isDragging() const { return dragged_ != Thumb::none; }
    // The x of a value inside the track, for tests that drag a thumb.
    double xOf(double db) const;

    std::function<void(double min, double max)> onChanged;
    std::function<void(double min, double max)> onChangeEnd;

    QSize sizeHint() const override { return {280, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Thumb { none, low, high };
    double valueAt(int index) const { return lower_ + index * (upper_ - lower_) / divisions_; }
    int indexOf(double db) const;
    int indexAtX(double x) const;
    double trackLeft() const { return 14; }
    double trackWidth() const { return std::max(1.0, width() - 28.0); }
    MagnitudeAxisRange reported() const;
    void moveTo(double x);

    double lower_;
    double upper_;
    int divisions_;
    int low_ = 0;
    int high_ = 0;
    Thumb dragged_ = Thumb::none;
};

// The magnitude axis range: read-outs of both ends, the two-thumb slider, the quick spans, Auto and
// Reset. Shows the range it is given, made valid; keeps no range of its own.
class MagnitudeAxisRangeCard : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        double minDb = -20.0;
        double maxDb = 20.0;
        double lowerLimitDb = chart_layout::kMagnitudeAxisLow;
        double upperLimitDb = chart_layout::kMagnitudeAxisHigh;
        double minSpanDb = chart_layout::kMinimumAxisSpan;
        std::function<void(double min, double max)> onRangeChanged;
        std::function<void(double min, double max)> onRangeChangeEnd;
        std::function<void(double spanDb)> onPresetSelected;
        std::function<void()> onAutoPressed;
        std::function<void()> onResetPressed;
        QString keyPrefix = QStringLiteral("settings_axis_range");
    };

    static const QList<int>& presetSpans();

    MagnitudeAxisRangeCard(Scheduler& scheduler, Inputs inputs, QWidget* parent = nullptr);
    // Shows a new range (the owner's rebuild).
    void setRange(double minDb, double maxDb);
    MagnitudeAxisRange shownRange() const { return shown_; }
    DbRangeSlider* slider() const { return slider_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    Inputs inputs_;
    MagnitudeAxisRange shown_;
    FadingText* minValue_;
    FadingText* maxValue_;
    QList<QLabel*> captions_;
    QLabel* quickLabel_;
    DbRangeSlider* slider_;
    QList<QWidget*> buttons_;
};

// A read-out's text: one decimal and " dB".
QString axisDbText(double db);

}  // namespace quorvalen
