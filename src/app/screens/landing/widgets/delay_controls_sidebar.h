#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"

class QHBoxLayout;
class QScrollArea;

namespace quorvalen {

class FrameAnimation;
class SidebarEdgeHandle;
class SidebarPanelContainer;

// The delay sidebar beside the charts: an edge handle and, while open, a panel whose width
// follows the charts row and can be dragged by the handle. Until a width was dragged, width
// changes animate over 250 ms; after, they apply at once.
class DelayControlsSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandleWidth = 30;
    static constexpr int kMinChartsWidth = 260;
    static constexpr Millis kWidthMotion{250};

    struct Layout {
        double targetWidth, minReadableWidth, maxFraction, gap;
        static Layout of(bool compact);
    };
    struct Inputs {
        bool isOpen = false;
        std::function<void()> onToggle;
        double availableWidth = 0;
        bool compact = false;
        bool placedLeft = false;
    };

    // The panel width for a charts row of availableWidth; 0 closed or without room for the charts.
    static double resolvePanelWidth(bool open, double availableWidth, bool compact, std::optional<double> draggedWidth);
    // The content's scale for its width and the height inside the panel (none: unbounded).
    static double scaleFor(double contentWidth, std::optional<double> height);

    // content: the panel's content, kept for the sidebar's life.
    DelayControlsSidebar(Scheduler& scheduler, QWidget* content, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    double panelWidth() const;
    std::optional<double> draggedWidth() const { return draggedWidth_; }
    // The width the sidebar is moving towards: the panel and the handle.
    int targetWidth() const;
    double contentScale() const { return scale_; }
    SidebarEdgeHandle* handle() const { return handle_; }
    // A horizontal drag of the handle by dx pixels.
    void dragBy(double dx);

    QSize sizeHint() const override;

signals:
    // The content's scale changed; the owner rebuilds the content for it.
    void contentScaleChanged(double scale);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout(bool animate);
    void updateScale();

    Inputs inputs_;
    std::optional<double> draggedWidth_;
    SidebarEdgeHandle* handle_;
    SidebarPanelContainer* panel_;
    QScrollArea* scroll_;
    QWidget* content_;
    QHBoxLayout* row_;
    FrameAnimation* motion_;
    int fromWidth_ = kHandleWidth;
    int toWidth_ = kHandleWidth;
    double scale_ = 1.0;
};

}  // namespace quorvalen
