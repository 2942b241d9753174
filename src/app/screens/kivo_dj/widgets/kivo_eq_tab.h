#pragma once

#include <QWidget>
#include <array>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"
#include "screens/kivo_dj/widgets/kivo_deck_tab.h"

class QLabel;

namespace quorvalen {

class KivoCutButton;
class KivoEqChart;
class KivoStepButton;
class MixerController;

// One deck's full equalizer: the chart with a selected band, the band's step, zero and undo buttons
// and the three labelled cut buttons. It follows every mixer reading.
class KivoEqTab : public KivoDeckTab {
    Q_OBJECT
public:
    KivoEqTab(MixerController& mixer, ListenableValue<MixerReading>& reading, DeckId deck, QWidget* parent = nullptr);

    EqBand selectedBand() const { return selected_; }

protected:
    void refresh() override;

private:
    void select(EqBand band);

    EqBand selected_ = EqBand::bass;
    QLabel* letter_;
    KivoEqChart* chart_;
    KivoStepButton* zero_;
    std::array<KivoCutButton*, 3> cuts_{};
};

}  // namespace quorvalen
