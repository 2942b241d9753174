#pragma once

#include <QWidget>
#include <vector>

#include "screens/sound_profile/models/graphic_eq_band.h"

class QGridLayout;

namespace quorvalen {

class AppLocalizations;

// The gain of every band as boxes 10 apart: one column under 560 wide, else two of (W - 10) / 2.
class SoundProfileBandGrid : public QWidget {
public:
    static constexpr int kTwoColumnsFrom = 560;
    static constexpr int kSpacing = 10;

    explicit SoundProfileBandGrid(QWidget* parent = nullptr);
    void setBands(const std::vector<GraphicEqBand>& bands);
    static int columnsFor(int width) { return width < kTwoColumnsFrom ? 1 : 2; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QGridLayout* grid_;
    std::vector<QWidget*> cells_;
    int columns_ = 0;
};

}  // namespace quorvalen
