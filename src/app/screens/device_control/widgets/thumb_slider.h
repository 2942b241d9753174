#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace quorvalen {

// A horizontal slider moved only by dragging its thumb: presses on the track away from the thumb do
// nothing. With a step above 0 it snaps to round((max - min) / step) divisions (1 to 100000).
class ThumbSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbRadius = 14;
    static constexpr int kHaloRadius = 28;
    static constexpr int kTrackHeight = 8;

    explicit ThumbSlider(QWidget* parent = nullptr);

    // 0 means continuous.
    static int divisionsFor(double min, double max, double step);

    void setRange(double min, double max, double step);
    // The shown value is limited to the range; ignored while a drag runs.
    void setValue(double value);
    void setAccent(const QColor& accent);
    double value() const { return value_; }
    int divisions() const { return divisions_; }
    bool isDragging() const { return dragging_; }
    // Where the thumb's centre is, in the slider's coordinates.
    QPointF thumbCenter() const;

    std::function<void(double)> onChanged;
    std::function<void(double)> onChangeEnd;

    QSize sizeHint() const override { return {200, 56}; }
    QSize minimumSizeHint() const override { return {2 * kHaloRadius, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double fractionOf(double value) const;
    double valueAt(double x) const;
    double trackLeft() const { return kThumbRadius; }
    double trackWidth() const { return std::max(1.0, width() - 2.0 * kThumbRadius); }

    double min_ = 0;
    double max_ = 1;
    int divisions_ = 0;
    double value_ = 0;
    QColor accent_;
    bool dragging_ = false;
    bool moved_ = false;
    double grabOffset_ = 0;
};

}  // namespace quorvalen
