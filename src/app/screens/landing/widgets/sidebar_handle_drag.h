#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <optional>

class QAbstractButton;

namespace quorvalen {

// Turns horizontal drags on a sidebar's edge handle into width steps; a drag is no tap.
class SidebarHandleDrag : public QObject {
    Q_OBJECT
public:
    static constexpr int kThreshold = 4;

    // enabled: whether a drag counts now; onDrag: the movement since the last step, right positive.
    SidebarHandleDrag(QAbstractButton* handle, std::function<bool()> enabled, std::function<void(double)> onDrag);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* handle_;
    std::function<bool()> enabled_;
    std::function<void(double)> onDrag_;
    std::optional<QPoint> pressAt_;
    bool dragging_ = false;
};

}  // namespace quorvalen
