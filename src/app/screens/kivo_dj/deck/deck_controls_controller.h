#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

class KivoEngine;

// One deck's loop controls over the deck's features in the latest snapshot. Notifies when those
// features change. Where the snapshot has no features for the deck (an engine without them), the
// reading is the neutral one (no loop lengths, none chosen, no loop) and the controls send nothing.
class DeckControlsController : public QObject {
    Q_OBJECT
public:
    // The engine and the holder must outlive the controller, or dispose first.
    DeckControlsController(DeckId deck, KivoEngine& engine, ListenableValue<KivoSnapshot>& snapshots);
    ~DeckControlsController() override;

    DeckId deck() const { return deck_; }
    DeckFeaturesReading reading() const;
    QList<double> beats() const;
    int selectedIndex() const { return reading().selectedLoopIndex; }
    // None when the chosen index is not among the offered lengths.
    std::optional<double> selectedBeats() const;

    void chooseLength(int index);
    void toggleLoop();

    void changed();
    void dispose();

signals:
    void featuresChanged();

private:
    DeckId deck_;
    KivoEngine& engine_;
    ListenableValue<KivoSnapshot>& snapshots_;
    std::optional<DeckFeaturesReading> last_;
    int key_ = 0;
    bool disposed_ = false;
};

}  // namespace quorvalen
