/*
 * Lays out the chart region between two optional sidebars. The constructor wraps the region in a
 * holder and builds the first order; later changes come through setArrangement, which rebuilds the
 * row only when the swap or the compact flag differs.
 */
#include "screens/landing/widgets/landing_charts_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace quorvalen {

LandingChartsRow::LandingChartsRow(QWidget* savedGraphsSidebar, QWidget* chartRegion, QWidget* delaySidebar,
                                   QWidget* parent)
    : QWidget(parent), savedGraphs_(savedGraphsSidebar), chartRegion_(new QWidget), delay_(delaySidebar),
      row_(new QHBoxLayout(this)) {
    setObjectName("landing_charts_row");
    chartRegion_->setObjectName("charts_with_sidebars_chart_region");
    auto* holder = new QVBoxLayout(chartRegion_);
    holder->setContentsMargins(0, 0, 0, 0);
    // Top alignment with a stretch beneath lets the region keep its own height in a taller row.
    holder->addWidget(chartRegion, 0, Qt::AlignTop);
    holder->addStretch(1);
    row_->setContentsMargins(0, 0, 0, 0);
    arrange();
}

// Zero, negative, infinite or NaN offers fall through: (0, 640.6) gives 641 and (0, infinity)
// gives 1.
int LandingChartsRow::heightFor(double usableViewportHeight, double offeredHeight) {
    if (usableViewportHeight > 0) return int(std::lround(usableViewportHeight));
    if (std::isfinite(offeredHeight) && offeredHeight > 0) return int(std::lround(offeredHeight));
    return 1;
}

void LandingChartsRow::setArrangement(bool swapSidebars, bool compact) {
    if (arranged_ && swapSidebars == swapped_ && compact == compact_) return;
    swapped_ = swapSidebars;
    compact_ = compact;
    arrange();
}

void LandingChartsRow::arrange() {
    // takeAt hands over just the layout item, so deleting it drops old gaps while the widgets
    // survive to be added again.
    arranged_ = true;
    while (row_->count() > 0) delete row_->takeAt(0);
    QWidget* leading = swapped_ ? delay_ : savedGraphs_;
    QWidget* trailing = swapped_ ? savedGraphs_ : delay_;
    row_->setSpacing(0);
    const int gap = gapFor(compact_);
    if (leading) {
        row_->addWidget(leading);
        row_->addSpacing(gap);
    }
    row_->addWidget(chartRegion_, 1);
    if (trailing) {
        row_->addSpacing(gap);
        row_->addWidget(trailing);
    }
}

}  // namespace quorvalen
