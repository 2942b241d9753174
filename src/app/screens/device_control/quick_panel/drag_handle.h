#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"

class QLabel;
class QToolButton;

namespace quorvalen {

class LineIcon;
class ProgressRing;

// The quick panel's header: a sign, the title, the re-read and disconnect buttons when given, a
// drag grip and the close button. Dragging anywhere on it reports each movement.
class DragHandle : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        bool connected = false;
        std::optional<QString> modelName;
        std::function<void()> onDisconnect;
        std::function<void()> onResync;
        bool syncing = false;
    };

    DragHandle(Scheduler& scheduler, std::function<void(QPointF)> onDrag, std::function<void()> onClose,
               QWidget* parent = nullptr);
    void set(Inputs inputs);
    QString title() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPointF)> onDrag_;
    Inputs inputs_;
    LineIcon* sign_;
    QLabel* title_;
    QToolButton* sync_;
    ProgressRing* syncRing_;
    QToolButton* disconnect_;
    LineIcon* grip_;
    QToolButton* close_;
    std::optional<QPointF> dragFrom_;
};

}  // namespace quorvalen
