#pragma once

#include <QList>
#include <QWidget>
#include <optional>

#include "screens/kivo_dj/models/kivo_snapshot.h"
#include "screens/kivo_dj/state/deck_tempo_key.h"

class QLabel;

namespace quorvalen {

class KivoPressable;
class KivoTempoPart;

// One deck's tempo and key: the tempo steps down and up around the BPM with its trend (a press on the BPM
// goes back to the track's own tempo), the key and the sync switch. The BPM is the tempo the engine plays,
// else the analysed tempo of the deck's track; the key the analysed one, else the engine's.
class TempoKeyRow : public QWidget {
    Q_OBJECT
public:
    TempoKeyRow(KivoTempoPart& tempo, DeckId deck, QWidget* parent = nullptr);
    ~TempoKeyRow() override;

    // "128.0", or an em dash while the deck has no tempo.
    static QString bpmText(const std::optional<double>& bpm);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh(bool force);

    KivoTempoPart& tempo_;
    DeckId deck_;
    std::optional<DeckFeaturesReading> shown_;
    DeckTempoKey shownTempoKey_;
    bool shownDrivable_ = false;
    KivoPressable* slower_;
    KivoPressable* faster_;
    KivoPressable* reset_;
    QList<QLabel*> stepCaptions_;
    QLabel* bpm_;
    QLabel* trend_;
    QLabel* key_;
    KivoPressable* sync_;
    QLabel* syncCaption_;
    int listener_ = 0;
};

// The tempo and key tab of a deck's sheet: the deck's row, scrolling.
QWidget* tempoKeyTab(KivoTempoPart& tempo, DeckId deck, QWidget* parent = nullptr);

}  // namespace quorvalen
