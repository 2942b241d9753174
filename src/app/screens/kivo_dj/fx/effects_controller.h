#pragma once

#include <QObject>
#include <optional>

#include "core/async/listenable_value.h"
#include "core/lifecycle/app_lifecycle_state.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

class KivoEngine;

// The desk's effects state: the deck the effect controls act on, the beat repeat held on a deck,
// and the release of held effects whenever the application leaves the foreground. UI thread only.
class EffectsController : public QObject {
    Q_OBJECT
public:
    // The engine and the holder must outlive the controller, or dispose first.
    EffectsController(KivoEngine& engine, ListenableValue<KivoSnapshot>& snapshots);
    ~EffectsController() override;

    DeckId selectedDeck() const { return selected_; }
    std::optional<DeckId> repeatDeck() const { return repeatDeck_; }
    const DeckSnapshot& selectedDeckReading() const { return snapshots_.value().deck(selected_); }
    // Fail without a native effects reading.
    const DeckEffectsReading& reading() const { return selectedDeckReading().effects(); }
    bool cleanActive() const;

    void selectDeck(DeckId deck);
    // Switches the effect on the selected deck; the engine follows up at the next snapshot.
    void toggleEffect(EffectKind kind);
    // The divisions in beats the selected deck's effects offer, shortest first.
    QList<double> divisions() const;
    // The division of a slot (an EffectKind's order or kRepeatDivisionSlot) one step shorter (step
    // below 0) or longer, on the selected deck; nothing past either end.
    void stepDivision(std::size_t slot, int step);
    void holdRepeat();
    void releaseRepeat();
    void clean();
    void onSnapshot();
    void onLifecycle(AppLifecycleState state);
    void dispose();

signals:
    void changed();

private:
    void releaseBoth();

    KivoEngine& engine_;
    ListenableValue<KivoSnapshot>& snapshots_;
    DeckId selected_ = DeckId::a;
    std::optional<DeckId> repeatDeck_;
    std::optional<DeckId> awaitingFollowUp_;
    QMetaObject::Connection lifecycle_;
    int key_ = 0;
    bool disposed_ = false;
};

}  // namespace quorvalen
