#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/time/scheduler.h"

namespace quorvalen {

class DeviceControlController;
class ProcessorConnection;
struct QuorvalenTheme;

// The rail's connection sign: a spinner while connecting, green connected, red without a processor.
class DeviceSign : public QWidget {
    Q_OBJECT
public:
    DeviceSign(Scheduler& scheduler, std::shared_ptr<ProcessorConnection> connection, QWidget* parent = nullptr);
    void refresh();

private:
    std::shared_ptr<ProcessorConnection> connection_;
    QWidget* spinner_;
    class LineIcon* icon_;
};

// A speaker group with a small pencil (edit) or, large, with a plus (build).
class SystemSign : public QWidget {
    Q_OBJECT
public:
    enum class Mark { edit, add };
    SystemSign(Mark mark, double size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mark mark_;
    double size_;
};

// The input-equalizer curve: band gains in tenths of a dB against a full scale at the box's edges.
class EqualizerCurvePainter {
public:
    EqualizerCurvePainter(const QuorvalenTheme& theme, std::vector<int> tenths, int fullScale = 120)
        : theme_(theme), tenths_(std::move(tenths)), fullScale_(fullScale) {}
    QPolygonF curveIn(const QSizeF& size) const;
    void paint(QPainter& painter, const QSizeF& size) const;

private:
    const QuorvalenTheme& theme_;
    std::vector<int> tenths_;
    int fullScale_;
};

// "EQ", with the processor's input-equalizer curve below it once a table of 2 bands or more is read.
class EqualizerSign : public QWidget {
    Q_OBJECT
public:
    explicit EqualizerSign(std::shared_ptr<DeviceControlController> device, QWidget* parent = nullptr);
    ~EqualizerSign() override;
    bool showsCurve() const;

private:
    void refresh();
    std::shared_ptr<DeviceControlController> device_;
    QWidget* letters_;
    QWidget* curve_;
    QMetaObject::Connection watch_;
};

// The brand's neon wordmark, 44 high on a large screen and 32 otherwise.
class TolvarBrand : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAspect = 540.0 / 119.0;
    explicit TolvarBrand(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    int boxHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
    QImage image_;
};

// The brand above a child filling the rest.
class BrandAbove : public QWidget {
    Q_OBJECT
public:
    explicit BrandAbove(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

private:
    QWidget* child_;
};

}  // namespace quorvalen
