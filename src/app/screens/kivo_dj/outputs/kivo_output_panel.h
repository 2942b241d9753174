#pragma once

#include <optional>

#include "screens/kivo_dj/models/kivo_snapshot.h"
#include "screens/kivo_dj/widgets/kivo_panel_frame.h"

class QLabel;

namespace quorvalen {

class KivoOutputReading;
class KivoOutputService;
class KivoSnapshotStream;

// The desk's output screen: the output in use, what the engine reports of it (open or closed,
// channels, rate, buffer, latency, dropped callbacks), where the headphones go on it and the headphone cue
// of both decks.
class KivoOutputPanel : public KivoPanelFrame {
    Q_OBJECT
public:
    KivoOutputPanel(KivoStageForm form, KivoOutputReading& reading, KivoOutputService& service,
                    KivoSnapshotStream& snapshots, const std::optional<KivoSnapshot>& latest,
                    QWidget* parent = nullptr);
    ~KivoOutputPanel() override;

    // The lines as shown; the engine's is empty until a snapshot is known.
    QString factsText() const;
    QString outputText() const;

private:
    void showOutput();
    void showFacts(const KivoSnapshot& snapshot);

    KivoOutputReading& reading_;
    QLabel* output_;
    QLabel* facts_;
    int key_ = 0;
};

}  // namespace quorvalen
