#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/time/scheduler.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class FrameAnimation;

// One tab of the quick panel: its icon over its label, filled and framed in the accent while selected.
class PanelTab : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Millis kChange{180};
    PanelTab(Scheduler& scheduler, LineIconKind icon, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QSize sizeHint() const override { return {64, 52}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineIconKind icon_;
    FrameAnimation* change_;
    bool selected_ = false;
};

// The five page tabs of the quick panel, keyed "quick_tab_0" to "quick_tab_4"; a tap reports the
// tab's index, also for the selected one.
class PanelTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCount = 5;
    PanelTabs(Scheduler& scheduler, std::function<void(int)> onSelect, QWidget* parent = nullptr);
    void setSelected(int index);
    int selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::vector<PanelTab*> tabs_;
    int selected_ = 0;
};

}  // namespace quorvalen
