#include "screens/sound_profile/screen/sound_profile_band_grid.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include "screens/sound_profile/screen/sound_profile_result_view.h"

namespace quorvalen {

SoundProfileBandGrid::SoundProfileBandGrid(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    setObjectName("sound_profile_band_grid");
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(kSpacing);
}

void SoundProfileBandGrid::setBands(const std::vector<GraphicEqBand>& bands) {
    for (QWidget* cell : cells_) delete cell;
    cells_.clear();
    for (const GraphicEqBand& band : bands) {
        auto* cell = new QFrame(this);
        cell->setObjectName(QStringLiteral("sound_profile_band_") + QString::number(qint64(band.frequencyHz)));
        cell->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(12, 6, 12, 6);
        auto* frequency = new QLabel(BandRow::formatFrequency(band.frequencyHz), cell);
        frequency->setObjectName("sound_profile_band_frequency");
        auto* gain = new QLabel(BandRow::formatGain(band.gainDb), cell);
        gain->setObjectName("sound_profile_band_gain");
        gain->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(frequency, 1);
        row->addWidget(gain);
        cells_.push_back(cell);
    }
    columns_ = 0;
    place();
}

void SoundProfileBandGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (columnsFor(event->size().width()) != columns_) place();
}

void SoundProfileBandGrid::place() {
    const int columns = columnsFor(width());
    for (QWidget* cell : cells_) grid_->removeWidget(cell);
    for (int i = 0; i < int(cells_.size()); ++i) grid_->addWidget(cells_[size_t(i)], i / columns, i % columns);
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, columns == 2 ? 1 : 0);
    columns_ = columns;
}

}  // namespace quorvalen
