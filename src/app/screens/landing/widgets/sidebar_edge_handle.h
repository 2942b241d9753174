#pragma once

#include <QAbstractButton>
#include <functional>

#include "core/time/scheduler.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class FrameAnimation;

enum class SidebarEdgeSide { left, right };

// The handle on a chart edge that opens and closes a lab sidebar: 28 x 56 centred in a 30 wide
// slot, rounded 12 on its own side and 6 on the other; its look follows the open state over 170 ms.
class SidebarEdgeHandle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSlotWidth = 30;
    static constexpr int kWidth = 28;
    static constexpr int kHeight = 56;
    static constexpr Millis kLookChange{170};

    struct Inputs {
        bool open = false;
        std::function<void()> onTap;
        QString tooltip;
        SidebarEdgeSide side = SidebarEdgeSide::left;
        LineIconKind openIcon = LineIconKind::chevronLeft;
        LineIconKind closedIcon = LineIconKind::chevronRight;
    };

    SidebarEdgeHandle(Scheduler& scheduler, const QString& key, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    bool isOpen() const { return inputs_.open; }
    SidebarEdgeSide side() const { return inputs_.side; }
    LineIconKind shownIcon() const { return inputs_.open ? inputs_.openIcon : inputs_.closedIcon; }
    // 0 closed .. 1 open, eased.
    double openness() const;
    // The handle inside the slot.
    QRect handleRect() const;

    QSize sizeHint() const override { return {kSlotWidth, kHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Inputs inputs_;
    FrameAnimation* look_;
    bool hovered_ = false;
};

}  // namespace quorvalen
