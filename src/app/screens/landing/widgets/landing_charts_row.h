#pragma once

#include <QWidget>

class QHBoxLayout;

namespace quorvalen {

// The chart region between the lab's two sidebars: normally the saved graphs at the left and the
// delay controls at the right edge; swapped, the other way round. A side without a sidebar is left out.
class LandingChartsRow : public QWidget {
    Q_OBJECT
public:
    LandingChartsRow(QWidget* savedGraphsSidebar, QWidget* chartRegion, QWidget* delaySidebar, QWidget* parent = nullptr);

    // Gap beside the sidebars: 2 compact, 4 otherwise.
    static int gapFor(bool compact) { return compact ? 2 : 4; }
    // The row's height: the usable viewport height, else the offered height, else 1.
    static int heightFor(double usableViewportHeight, double offeredHeight);

    void setArrangement(bool swapSidebars, bool compact);
    bool isSwapped() const { return swapped_; }

private:
    void arrange();

    QWidget* savedGraphs_;
    QWidget* chartRegion_;
    QWidget* delay_;
    QHBoxLayout* row_;
    bool swapped_ = false;
    bool compact_ = false;
    bool arranged_ = false;
};

}  // namespace quorvalen
