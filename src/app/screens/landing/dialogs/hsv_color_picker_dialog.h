#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/modal_dialog.h"

class QLabel;
class QPainter;
class QPushButton;

namespace quorvalen {

// The capsule track of the hue slider with its thumb.
struct HueTrackPainter {
    static constexpr double kTrackHeight = 24;
    static constexpr double kThumbRadius = 12;
    double hue = 0;
    QColor ringColor;
    QList<QColor> gradientColors;

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const HueTrackPainter& previous) const;
};

// The capsule track of the saturation slider, white to the full hue, with its thumb.
struct SaturationTrackPainter {
    static constexpr double kTrackHeight = 24;
    static constexpr double kThumbRadius = 12;
    double hue = 0;
    double saturation = 1;
    QColor ringColor;

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const SaturationTrackPainter& previous) const;
};

// A 28-high slider area that reports the value under a press or drag, 0..maximum over its width.
class ColorTrackSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    // Room on each side for the thumb, which is centred on the track's ends.
    static constexpr int kThumbRoom = 12;

    ColorTrackSlider(double maximum, QWidget* parent = nullptr);
    std::function<void(double)> onChanged;
    void setTrackWidth(int width) { setFixedWidth(width + 2 * kThumbRoom); }
    int trackWidth() const { return width() - 2 * kThumbRoom; }
    // The track's x of a point of the widget.
    static double trackX(double widgetX) { return widgetX - kThumbRoom; }
    // (x clamped to 0..width) / width × maximum; none when the width or x is unusable.
    static std::optional<double> valueAt(double x, double width, double maximum);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Paints the painter over the track, thumbs free to reach past its ends.
    template <typename Painter>
    void paintTrack(const Painter& trackPainter);
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void report(double x);
    double maximum_;
};

template <typename Painter>
void ColorTrackSlider::paintTrack(const Painter& trackPainter) {
    QPainter painter(this);
    painter.translate(kThumbRoom, 0);
    trackPainter.paint(painter, QSizeF(trackWidth(), height()));
}

class HueSlider : public ColorTrackSlider {
    Q_OBJECT
public:
    explicit HueSlider(QWidget* parent = nullptr) : ColorTrackSlider(360, parent) {}
    void setHue(double hue);
    const HueTrackPainter& painter() const { return painter_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HueTrackPainter painter_;
};

class SaturationSlider : public ColorTrackSlider {
    Q_OBJECT
public:
    explicit SaturationSlider(QWidget* parent = nullptr) : ColorTrackSlider(1, parent) {}
    void setHueAndSaturation(double hue, double saturation);
    const SaturationTrackPainter& painter() const { return painter_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SaturationTrackPainter painter_;
};

// Edits hue and saturation of a colour; value and opacity are always full.
class HsvColorPickerDialog : public ModalDialog {
    Q_OBJECT
public:
    HsvColorPickerDialog(const QColor& initial, const QString& keyPrefix, const QString& title,
                         QWidget* parent = nullptr);

    double hue() const { return hue_; }
    double saturation() const { return saturation_; }
    QColor currentColor() const;
    // Content width for a screen width: width − 120 within 140..320; 280 when not finite.
    static double contentWidthFor(double screenWidth);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHue(double hue);
    void setSaturation(double saturation);
    void refresh();
    void applyLook();
    void closeWith(std::optional<QColor> color);

    double hue_;
    double saturation_;
    bool closed_ = false;
    QLabel* title_;
    QWidget* swatch_;
    HueSlider* hueSlider_;
    SaturationSlider* saturationSlider_;
    QPushButton* cancel_;
    QPushButton* save_;
};

// The chosen colour, or none when cancelled or closed by a tap outside.
QCoro::Task<std::optional<QColor>> showHsvColorPickerDialog(QWidget* context, QColor initial, QString keyPrefix,
                                                            QString title);

}  // namespace quorvalen
