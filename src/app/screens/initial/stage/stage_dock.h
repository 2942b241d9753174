#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "screens/initial/stage/stage_entry.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class FrameAnimation;
class StageDock;

// One of the dock's three constant sets of sizes.
struct DockMetrics {
    double cornerRadius;
    double padAcross;  // left and right
    double padUpDown;  // top and bottom
    double spacing;
    double button;
    double buttonRadius;
    double icon;

    static DockMetrics compact() { return {26, 8, 8, 4, 48, 16, 27}; }
    static DockMetrics large() { return {30, 12, 10, 8, 62, 20, 32}; }
    static DockMetrics regular() { return {26, 10, 8, 6, 52, 16, 27}; }
    static DockMetrics choose(Qt::Orientation axis, bool large, bool compact);
    bool operator==(const DockMetrics&) const = default;
};

// The icon of a kind, shared by the cards and the dock.
LineIconKind stageEntryIcon(StageEntryKind kind);
// The kind's feature colour in the theme.
QColor stageFeatureColor(StageEntryKind kind, const struct QuorvalenTheme& theme);

// A focusable hit area for one entry; the dock's layer draws its face.
class DockButton : public QWidget {
    Q_OBJECT
public:
    DockButton(StageDock& dock, int index, QWidget* parent);
    int index() const { return index_; }
    bool hovered() const { return hovered_; }
    bool focusShown() const { return focusShown_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    StageDock& dock_;
    int index_;
    bool hovered_ = false;
    bool focusShown_ = false;
};

// The bar of entry buttons beside the stage: a row under it or a rail on its right. The front
// entry's button is selected; a pick goes back to the stage.
class StageDock : public QWidget {
    Q_OBJECT
public:
    StageDock(Scheduler& scheduler, QWidget* parent = nullptr);
    ~StageDock() override;

    static int railRowsForHeight(double height);
    static QString tipKey(int index) { return QStringLiteral("stage-dock-tip-%1").arg(index); }
    static QString markKey(int index) { return QStringLiteral("stage-dock-mark-%1").arg(index); }
    static QString ringKey(int index) { return QStringLiteral("stage-dock-ring-%1").arg(index); }

    void setEntries(const std::vector<StageEntry>& entries);
    void setFrontIndex(int index);
    void setOnPick(std::function<void(int)> onPick) { onPick_ = std::move(onPick); }
    void setAxis(Qt::Orientation axis);
    void setLarge(bool large);
    void setCompact(bool compact);
    void setRailRows(std::optional<int> rows);
    void setQuiet(bool quiet);
    // The blurred, reduced picture of what lies behind the dock, stretched over its box: asked of
    // the source when the dock is next painted after backdropChanged().
    void setBackdropSource(std::function<QImage()> source);
    void backdropChanged();
    bool backdropStale() const { return backdropStale_; }
    // A backdrop made by the owner; it stands until the next backdropChanged().
    void setBackdrop(QImage backdrop);
    // The intro's fade-in of the dock and its layer.
    void setReveal(double opacity);
    // Where the layer with the buttons, marks and tips lives (above the dock's box).
    void setLayerParent(QWidget* parent);

    DockMetrics metrics() const;
    QSize sizeHint() const override;
    QRectF buttonRect(int index) const;
    double scaleOf(int index) const;
    std::optional<double> mouseAt() const { return mouseAt_; }
    int frontIndex() const { return frontIndex_; }
    bool quiet() const { return quiet_; }
    double tipOpacity(int index) const;
    double selectionOf(int index) const;
    double markOpacity() const;
    bool markPulsing() const;
    const std::vector<StageEntry>& entries() const { return entries_; }
    Qt::Orientation axis() const { return axis_; }
    QWidget* layer() const;
    // The tip's box in the dock's coordinates.
    QRectF tipRect(int index) const;

    void pick(int index);
    void buttonStateChanged(int index);
    // The buttons, marks and tips, with the dock's origin at origin.
    void paintLayer(QPainter& painter, QPointF origin) const;
    // Where paintLayer leaves ink, in the dock's coordinates: the buttons at their scale with their focus rings
    // and marks, and the tips shown.
    QRectF layerInk() const;
    // The glass with the blurred backdrop, in the dock's coordinates.
    void paintGlass(QPainter& painter);
    // Where the owner paints the glass and the layer with its own frame, the widgets paint nothing.
    void setPaintedByOwner(bool painted) { paintedByOwner_ = painted; }
    bool paintedByOwner() const { return paintedByOwner_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildButtons();
    void layoutButtons();
    void placeLayer();
    void syncAnimations();
    void updateMouse(const QPointF& position);

    Scheduler& scheduler_;
    std::vector<StageEntry> entries_;
    int frontIndex_ = 0;
    std::function<void(int)> onPick_;
    Qt::Orientation axis_ = Qt::Horizontal;
    bool large_ = false;
    bool compact_ = false;
    std::optional<int> railRows_;
    bool quiet_ = false;
    std::optional<double> mouseAt_;
    QImage backdrop_;
    std::function<QImage()> backdropSource_;
    bool backdropStale_ = false;
    bool paintedByOwner_ = false;
    double reveal_ = 1.0;
    std::vector<DockButton*> buttons_;
    std::vector<FrameAnimation*> selection_;
    std::vector<FrameAnimation*> tips_;
    FrameAnimation* pulse_;
    QPointer<QWidget> layer_;
};

}  // namespace quorvalen
