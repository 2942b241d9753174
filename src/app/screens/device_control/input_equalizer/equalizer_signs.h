#pragma once

#include <QColor>
#include <QWidget>

#include "core/time/scheduler.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class FrameAnimation;

// A sync icon that turns once every 900 ms while shown and animations are allowed; still otherwise.
class Turning : public LineIcon {
    Q_OBJECT
public:
    static constexpr Millis kTurn{900};
    Turning(Scheduler& scheduler, int size, QWidget* parent = nullptr);
    bool isTurning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    FrameAnimation* turn_;
};

// Uneven bars becoming a flat line: the sign of zeroing every band (22 by 22).
class FlatteningSign : public QWidget {
    Q_OBJECT
public:
    explicit FlatteningSign(QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_{Qt::white};
};

}  // namespace quorvalen
