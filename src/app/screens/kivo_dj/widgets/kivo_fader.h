#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "screens/kivo_dj/widgets/kivo_steppable.h"

namespace quorvalen {

// A press on a fader that becomes a drag once it moves, taken only along the fader's axis.
class FaderDrag {
public:
    void press(const QPointF& at);
    // The movement along the axis since the last one (upwards when upright), once the press is a drag
    // along it; none before, and none for good once it went across (ignored, for the surroundings).
    std::optional<double> move(const QPointF& at, Qt::Orientation axis, bool* across);
    void release() { pressedAt_.reset(), claimed_ = false; }
    bool isDragging() const { return claimed_; }

private:
    std::optional<QPointF> pressedAt_;
    QPointF last_;
    bool claimed_ = false;
};

// The desk's long fader with a 48 px cap that the finger pushes (volumes, crossfader, jingle level). A
// drag along its axis moves the cap from where it is, a tap does nothing; it shows the value its owner
// gives it. With a snap distance it marks and snaps to its middle.
class KivoFader : public QWidget, public KivoSteppable {
    Q_OBJECT
public:
    static constexpr double kCap = 48;
    static constexpr double kAssistiveStep = 0.05;

    KivoFader(double value, std::function<void(double)> onChange, const QString& label, Qt::Orientation axis,
              QColor capColor, std::optional<double> snapDistance = std::nullopt, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }
    // The travel of the cap along the fader: its length less the cap.
    double travel() const;
    // Where the cap is drawn, and the centre mark (none without a snap distance).
    QRectF capRect() const;
    std::optional<QLineF> centreMark() const;
    const std::vector<double>& askedValues() const { return asked_; }

    void assistiveStep(int direction) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A cancelled pointer ends the drag where it is.
    bool event(QEvent* event) override;

private:
    double snapped(double value) const;

    double value_;
    std::function<void(double)> onChange_;
    Qt::Orientation axis_;
    QColor capColor_;
    std::optional<double> snap_;
    FaderDrag press_;
    std::optional<double> drag_;
    std::vector<double> asked_;
};

// The upright fader of the master level, with its light cap crossed by a dark line.
class KivoMasterFader : public QWidget, public KivoSteppable {
    Q_OBJECT
public:
    KivoMasterFader(double value, std::function<void(double)> onChange, const QString& label,
                    QWidget* parent = nullptr);

    // The cap's centre above the bottom of a fader of that height.
    static double capCentreFromBottom(double height, double value);

    void setValue(double value);
    double value() const { return value_; }
    QRectF capRect() const;

    void assistiveStep(int direction) override;
    QSize sizeHint() const override { return {48, 240}; }
    QSize minimumSizeHint() const override { return {48, 96}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A cancelled pointer ends the drag where it is.
    bool event(QEvent* event) override;

private:
    double value_;
    std::function<void(double)> onChange_;
    FaderDrag press_;
    std::optional<double> drag_;
    std::optional<double> asked_;
};

}  // namespace quorvalen
