#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <vector>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

class KivoCutButton;
class KivoMixerFader;
class MixerController;

// The equalizer kills alone: per deck shown (one, or deck a then deck b), its letter and three
// icon-only cut buttons.
class KivoEqCutsPage : public QWidget {
    Q_OBJECT
public:
    KivoEqCutsPage(MixerController& mixer, ListenableValue<MixerReading>& reading, std::optional<DeckId> deck,
                   QWidget* parent = nullptr);
    ~KivoEqCutsPage() override;

private:
    void refresh();

    ListenableValue<MixerReading>& reading_;
    int listener_ = 0;
    std::vector<std::pair<DeckId, KivoCutButton*>> cuts_;
};

// The equalizer as a module: per deck shown, three small upright faders with their kill buttons.
class KivoEqModule : public QWidget {
    Q_OBJECT
public:
    KivoEqModule(MixerController& mixer, ListenableValue<MixerReading>& reading, std::optional<DeckId> deck,
                 QWidget* parent = nullptr);
    ~KivoEqModule() override;

    static QString faderKey(DeckId deck, EqBand band);
    static QString cutKey(DeckId deck, EqBand band);

private:
    void refresh();

    ListenableValue<MixerReading>& reading_;
    int listener_ = 0;
    struct Band {
        DeckId deck;
        EqBand band;
        KivoMixerFader* fader;
        KivoCutButton* cut;
    };
    std::vector<Band> bands_;
};

// The decks a module or page shows: the one given, or deck a then deck b.
std::vector<DeckId> kivoDecksShown(std::optional<DeckId> deck);

}  // namespace quorvalen
