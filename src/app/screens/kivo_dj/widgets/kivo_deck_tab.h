#pragma once

#include <QWidget>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

class MixerController;

// A mixer tab of one deck that takes the deck's opening for its undo when first shown.
class KivoDeckTab : public QWidget {
    Q_OBJECT
public:
    KivoDeckTab(MixerController& mixer, ListenableValue<MixerReading>& reading, DeckId deck, QWidget* parent);
    ~KivoDeckTab() override;
    // Shows another deck, taking a new opening for its undo.
    void setDeck(DeckId deck);

protected:
    void showEvent(QShowEvent* event) override;
    virtual void refresh() = 0;
    // Starts following the readings; called once the subclass built its controls.
    void follow();

    MixerController& mixer_;
    ListenableValue<MixerReading>& reading_;
    DeckId deck_;

private:
    bool opened_ = false;
    int listener_ = -1;
};

}  // namespace quorvalen
