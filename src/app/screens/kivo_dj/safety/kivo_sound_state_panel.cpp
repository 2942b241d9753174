/*
 * Lays out the sound panel inside the KivoPanelFrame body: a fixed-width master column, and beside
 * it the limiter block over two rows of two cells. The two blocks arrive ready made, while the
 * cell contents come from builders that are called once, during construction. The phone form
 * narrows the master column and lowers the cells.
 */
#include "screens/kivo_dj/safety/kivo_sound_state_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/safety/kivo_limiter_status_block.h"
#include "screens/kivo_dj/safety/kivo_master_volume_block.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "widgets/line_icon.h"

namespace quorvalen {

KivoSoundStatePanel::KivoSoundStatePanel(KivoStageForm stageForm, KivoMasterVolumeBlock* masterBlock,
                                         KivoLimiterStatusBlock* limiterBlock, CellBuilder outputBlock,
                                         std::array<CellBuilder, 3> further, QWidget* parent)
    : KivoPanelFrame({stageForm, LineIconKind::heartMonitor, {},
                      pickFor(parent, "Sound status", "Estado del sonido", "Estado do som"),
                      QStringLiteral("kivoSoundStateClose"), QSize(720, 380)},
                     parent) {
    const bool phone = stageForm == KivoStageForm::phone;
    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    masterBlock->setFixedWidth(phone ? 128 : 150);
    columns->addWidget(masterBlock);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    // Takes the height left over by the two rows, whose cells have a fixed height.
    right->addWidget(limiterBlock, 1);
    const CellBuilder builders[] = {std::move(outputBlock), std::move(further[0]), std::move(further[1]),
                                    std::move(further[2])};
    for (int r = 0; r < 2; ++r) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        for (int c = 0; c < 2; ++c) {
            auto* cell = new QWidget;
            cell->setFixedHeight(phone ? 52 : 64);
            auto* cellLayout = new QVBoxLayout(cell);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            // Row by row: r = 1, c = 0 gives index 2, which is further[1].
            const CellBuilder& build = builders[r * 2 + c];
            // An empty builder or a null result leaves a blank cell, so the others keep their
            // place and size.
            if (build)
                if (QWidget* content = build()) cellLayout->addWidget(content);
            row->addWidget(cell, 1);
        }
        right->addLayout(row);
    }
    columns->addLayout(right, 1);
    body()->addLayout(columns, 1);
}

}  // namespace quorvalen
