#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "screens/landing/charts/chart_cursor.h"

namespace quorvalen {

class CursorCard;

// Lays the cursor over a plot: the cursor painter across it (not taking the pointer) and the
// read-out card on the side away from the cursor, shrunk to fit its room. The card sits in a slot
// beside the overlay in the same parent, so only the card takes clicks.
class ChartCursorOverlay : public QWidget {
    Q_OBJECT
public:
    struct Layout {
        double lineX = 0.0;
        bool cardOnLeft = false;
        double maxWidth = 0.0;
        double maxHeight = 0.0;
        int maxRows = 1;
    };

    explicit ChartCursorOverlay(QWidget* parent);
    ~ChartCursorOverlay() override;

    void setOverlay(std::optional<ChartCursorOverlayData> overlay);
    const std::optional<ChartCursorOverlayData>& overlay() const { return overlay_; }
    CursorCard* card() const { return card_; }
    QWidget* cardSlot() const { return slot_; }

    // max(1, whole part of ((height / 0.85 - 60) / 26)).
    static int rowsThatStayLegible(double availableHeight);
    static Layout layoutFor(const QSizeF& plot, const ChartCursor& cursor, double cardTop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void placeCard();

    std::optional<ChartCursorOverlayData> overlay_;
    QPointer<QWidget> slot_;
    CursorCard* card_ = nullptr;
};

}  // namespace quorvalen
