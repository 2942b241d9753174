#pragma once

#include <array>
#include <functional>

#include "screens/kivo_dj/widgets/kivo_panel_frame.h"

namespace quorvalen {

class KivoMasterVolumeBlock;
class KivoLimiterStatusBlock;

// The "Sound status" panel: the master block beside the limiter block over a grid of four cells,
// the first holding the output block when there is one.
class KivoSoundStatePanel : public KivoPanelFrame {
    Q_OBJECT
public:
    using CellBuilder = std::function<QWidget*()>;
    KivoSoundStatePanel(KivoStageForm stageForm, KivoMasterVolumeBlock* masterBlock, KivoLimiterStatusBlock* limiterBlock,
                        CellBuilder outputBlock, std::array<CellBuilder, 3> further, QWidget* parent = nullptr);
};

}  // namespace quorvalen
