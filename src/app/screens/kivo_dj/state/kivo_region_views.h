/*
 * Plain value types that carry what the desk's regions draw: decks, waves, mixer, top bar and
 * jingles. Larger views nest smaller ones, so one differing inner field makes the outer view
 * unequal. Play positions have a struct of their own, so a moving position alone leaves
 * KivoWaveView equal. A field added to a struct joins its defaulted comparison without further
 * code.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

#include "screens/kivo_dj/jingles/jingle_button_view.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"
#include "screens/kivo_dj/recording/set_recording_reading.h"
#include "screens/kivo_dj/services/music_analyzer.h"

namespace quorvalen {

// The immutable per-region views the desk controller publishes; equal views rebuild nothing.

struct KivoDeckView {
    DeckState state = DeckState::empty;
    bool hasTrack = false;
    // None is not equal to zero microseconds, so a deck without a remaining time differs from one
    // at its end.
    std::optional<std::chrono::microseconds> remaining;
    TempoTrend tempoTrend = TempoTrend::steady;
    bool syncOn = false;
    bool atCuePoint = false;
    bool playable = true;
    // The title of the track the music library loaded; none for a track it did not load.
    std::optional<QString> title;
    // Track facts the desk does not know yet.
    std::optional<double> bpm;
    std::optional<QString> key;
    // Fields are compared exactly: remaining times of 1000000 and 1000001 microseconds make two
    // unequal views.
    friend bool operator==(const KivoDeckView&, const KivoDeckView&) = default;
};

struct KivoDeckWave {
    // Two decks without a waveform compare equal here; otherwise the equality of WaveformData
    // decides.
    std::optional<WaveformData> waveform;
    int columns = 0;
    friend bool operator==(const KivoDeckWave&, const KivoDeckWave&) = default;
};

struct KivoWaveView {
    KivoDeckWave deckA;
    KivoDeckWave deckB;
    friend bool operator==(const KivoWaveView&, const KivoWaveView&) = default;
};

// Play positions in seconds; a NaN is never equal to anything.
struct KivoWavePositions {
    double deckA = 0;
    double deckB = 0;
    // A deck other than a reads deckB.
    double of(DeckId deck) const { return deck == DeckId::a ? deckA : deckB; }
    friend bool operator==(const KivoWavePositions&, const KivoWavePositions&) = default;
};

enum class KivoMeterZone { green, yellow, red };

struct KivoMeterView {
    // Compared without a tolerance, so the smallest change of level makes the meter, and the mixer
    // view around it, unequal.
    double level = 0;
    KivoMeterZone zone = KivoMeterZone::green;
    friend bool operator==(const KivoMeterView&, const KivoMeterView&) = default;
};

struct KivoMixerView {
    double volumeA = 0;
    double volumeB = 0;
    double crossfader = 0.5;
    KivoMeterView meterA;
    KivoMeterView meterB;
    KivoMeterView masterLeft;
    KivoMeterView masterRight;
    friend bool operator==(const KivoMixerView&, const KivoMixerView&) = default;
};

enum class KivoPanicForm { usual, fading, silent };

struct KivoTopBarView {
    bool limiterLit = false;
    double limiterReduction = 0;
    KivoPanicForm panicForm = KivoPanicForm::usual;
    std::optional<std::chrono::microseconds> recordingElapsed;
    std::optional<std::chrono::microseconds> roomLeft;
    KivoRecordingStop recordingStop = KivoRecordingStop::none;
    friend bool operator==(const KivoTopBarView&, const KivoTopBarView&) = default;
};

struct KivoJingleView {
    QString name;
    // The braces value-initialise the icon; without them a default view would hold an
    // indeterminate value and comparing it would be undefined.
    LineIconKind icon{};
    QColor colour;
    bool playing = false;
    std::optional<double> durationSeconds;
    friend bool operator==(const KivoJingleView&, const KivoJingleView&) = default;
};

struct KivoBottomRowView {
    // The list compares by length and then element by element, so the same jingles in another
    // order make an unequal row.
    QList<KivoJingleView> jingles;
    friend bool operator==(const KivoBottomRowView&, const KivoBottomRowView&) = default;
};

// (red, yellow)
struct KivoMeterZones {
    // Red comes first, so a braced {0.9, 0.75} sets red and then yellow; swapped numbers would
    // still compile.
    double red = 0.9;
    double yellow = 0.75;
    friend bool operator==(const KivoMeterZones&, const KivoMeterZones&) = default;
};

}  // namespace quorvalen
