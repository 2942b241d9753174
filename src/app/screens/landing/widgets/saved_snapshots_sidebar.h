#pragma once

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "screens/landing/widgets/sidebar_edge_handle.h"
#include "services/saved_graph_snapshot.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quorvalen {

class FrameAnimation;
class SidebarPanelContainer;

// The saved-graphs panel beside the charts: an edge handle and, while open, a panel listing the
// saved graphs with Add, Save and Load, and per graph show or hide, rename, colour and delete.
// Dragging the handle changes the panel's width; width changes animate over 250 ms.
class SavedSnapshotsSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultWidth = 300;
    static constexpr double kMinWidth = 220;
    static constexpr double kMaxShare = 0.35;
    static constexpr int kHandleWidth = 30;
    static constexpr Millis kWidthMotion{250};

    struct Actions {
        std::function<void()> onToggle;
        std::function<void()> onAddSnapshot;
        std::function<void()> onSaveToFile;
        std::function<void()> onLoadFromFile;
        std::function<void(int)> onToggleVisibility;
        std::function<void(int)> onRename;
        std::function<void(int)> onEditColor;
        std::function<void(int)> onDelete;
    };
    struct Inputs {
        bool isOpen = false;
        std::vector<SavedGraphSnapshot> snapshots;
        bool isFileBusy = false;
        double availableWidth = 0;
        SidebarEdgeSide side = SidebarEdgeSide::left;
    };

    static double resolvePanelWidth(bool open, double availableWidth, std::optional<double> preferredWidth);

    SavedSnapshotsSidebar(Scheduler& scheduler, Actions actions, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    double panelWidth() const;
    int targetWidth() const { return int(std::floor(panelWidth())) + kHandleWidth; }
    std::optional<double> preferredWidth() const { return preferredWidth_; }
    SidebarEdgeHandle* handle() const { return handle_; }
    // The open menu of a row, if any.
    QMenu* openMenu() const { return menu_; }
    // A horizontal drag of the handle by dx pixels (right positive).
    void dragBy(double dx);

    QSize sizeHint() const override;

private:
    void relayout();
    void rebuildRows();
    void showMenu(int index, QToolButton* anchor);
    void applyLook();
    QString listSignature() const;

    Actions actions_;
    Inputs inputs_;
    std::optional<double> preferredWidth_;
    SidebarEdgeHandle* handle_;
    SidebarPanelContainer* panel_;
    QHBoxLayout* row_;
    QLabel* title_;
    QToolButton* add_;
    QToolButton* save_;
    QToolButton* load_;
    QLabel* empty_;
    QScrollArea* list_;
    QWidget* rows_;
    QPointer<QMenu> menu_;
    FrameAnimation* motion_;
    int fromWidth_ = kHandleWidth;
    int toWidth_ = kHandleWidth;
    QString shownSignature_;
    bool sideKnown_ = false;
};

}  // namespace quorvalen
