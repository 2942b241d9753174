/*
 * Shows each equalizer band as a tinted box with an arrow, a frequency and a gain, in one or two
 * columns. setBands throws the old boxes away, builds new ones and hands them to place, which puts
 * them into the grid. Later width changes only move the existing boxes, and only when the column
 * count changes.
 */
#include "screens/sound_profile/screen/sound_profile_band_grid.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include <cmath>

#include "screens/sound_profile/screen/sound_profile_result_view.h"
#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen {

SoundProfileBandGrid::SoundProfileBandGrid(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    setObjectName("sound_profile_band_grid");
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(kSpacing);
}

void SoundProfileBandGrid::setBands(const std::vector<GraphicEqBand>& bands) {
    // Deleting a widget also takes it out of the layout and out of this parent, so clearing the
    // list afterwards leaves nothing behind.
    for (QWidget* cell : cells_) delete cell;
    cells_.clear();
    // Without theme data around the widget, QuorvalenTheme::of is not asked; the ink then comes
    // from the position on the axis alone.
    const bool themed = findThemeData(this) != nullptr;
    for (const GraphicEqBand& band : bands) {
        const double place = BandRow::placeOnTheAxis(band.frequencyHz);
        const QColor ink = themed ? ProfileNeon::inkAt(QuorvalenTheme::of(this), place) : ProfileNeon::at(place);
        auto* cell = new QFrame(this);
        // The fraction of the frequency is dropped, so 62.5 Hz gives the name ending in 62.
        cell->setObjectName(QStringLiteral("sound_profile_band_") + QString::number(qint64(band.frequencyHz)));
        // The selector carries the cell's own name because QLabel is a QFrame too: a plain QFrame
        // rule would also draw the border and background around the labels inside.
        cell->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                                .arg(cell->objectName(), ProfileNeon::withAlpha(ink, 0.06).name(QColor::HexArgb),
                                     ProfileNeon::withAlpha(ink, 0.35).name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(8);
        // Up and right for a boost or 0, down and right for a cut.
        auto* arrow = new LineIcon(LineIconKind::arrowUp, 17, cell);
        arrow->setObjectName("sound_profile_band_arrow");
        arrow->setColor(ink);
        arrow->setRotation(band.gainDb >= 0 ? M_PI / 4 : 3 * M_PI / 4);
        auto* frequency = new QLabel(BandRow::formatFrequency(band.frequencyHz), cell);
        frequency->setObjectName("sound_profile_band_frequency");
        // The cell's style sheet would leave the label in the default ink.
        if (themed) applyTextStyle(frequency, AppTypography::labelNormal(QuorvalenTheme::of(this).textPrimary));
        auto* gain = new QLabel(BandRow::formatGain(band.gainDb), cell);
        gain->setObjectName("sound_profile_band_gain");
        gain->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        applyTextStyle(gain, AppTypography::cardTitle(ink));
        row->addWidget(arrow);
        // The frequency takes the spare width, which pushes the gain to the right edge.
        row->addWidget(frequency, 1);
        row->addWidget(gain);
        cells_.push_back(cell);
    }
    columns_ = 0;
    place();
}

void SoundProfileBandGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // place works out the same positions for the same count, so most steps of a drag need no new
    // layout. Going from 559 to 560 wide does.
    if (columnsFor(event->size().width()) != columns_) place();
}

void SoundProfileBandGrid::place() {
    const int columns = columnsFor(width());
    // All cells leave the grid first, so that none keeps a position from the former column count.
    for (QWidget* cell : cells_) grid_->removeWidget(cell);
    // Fills row by row: with two columns, index 5 goes to row 2, column 1.
    for (int i = 0; i < int(cells_.size()); ++i) grid_->addWidget(cells_[size_t(i)], i / columns, i % columns);
    grid_->setColumnStretch(0, 1);
    // A stretch of 1 left from two columns would make the empty second column take half the width,
    // so it is set back to 0.
    grid_->setColumnStretch(1, columns == 2 ? 1 : 0);
    columns_ = columns;
}

}  // namespace quorvalen
