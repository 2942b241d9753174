/*
 * Holds the desk's output settings as one plain value, with the partial change that withMap
 * applies to a copy of it. A change names only the fields to replace. The copy keeps the rest,
 * including those a change has no field for, such as output, drop, speaker and latency.
 */
#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/models/kivo_enums.h"
#include "screens/kivo_dj/models/latency_reading.h"
#include "services/audio_route_service.h"

namespace quorvalen {

enum class MapChangeOutcome { applied, refusedDeckOnAir, refusedDevice, refusedSamePair, refusedSetRecording, refusedSoundPlaying };

// The replacements KivoOutputState::withMap takes; unset fields are copied.
struct KivoOutputMapChange {
    std::optional<OutputMode> mode;
    std::optional<SplitSide> splitSide;
    std::optional<int> masterPair;
    std::optional<int> cuePair;
    std::optional<bool> splitEnabled;
    std::optional<bool> allowsCue;
    std::optional<bool> splitDisabledAlert;
    std::optional<bool> cueOnA;
    std::optional<bool> cueOnB;
    // A separate flag, because an unset optional already means "copy" and could not ask for
    // routeChangedAt to be emptied.
    bool clearRouteChange = false;
};

// The desk's output: the device the engine plays on, its channel map and what follows from it.
struct KivoOutputState {
    ActiveAudioOutput output = ActiveAudioOutput::unknown();
    OutputMode mode = OutputMode::stereo;
    SplitSide splitSide = SplitSide::masterLeft;
    int masterPair = 1;
    int cuePair = 3;
    bool splitEnabled = false;
    bool allowsCue = false;
    OutputDrop drop = OutputDrop::none;
    bool dropBlocked = false;
    std::optional<Millis> routeChangedAt;
    SpeakerState speaker = SpeakerState::notNeeded;
    LatencyReading latency;
    // The inner optional allows a known kind without a name; the outer one is empty when no lost
    // device is held.
    std::optional<std::pair<OutputKind, std::optional<QString>>> lostDevice;
    bool otherDeviceEntered = false;
    bool splitDisabledAlert = false;
    bool cueOnA = false;
    bool cueOnB = false;
    double cueMix = 0.0;

    static KivoOutputState initial() { return {}; }
    KivoOutputState withMap(const KivoOutputMapChange& change) const;
    bool cueOn(DeckId deck) const;

    // latency compares by source and flag, so two states that differ only in amountMs are equal.
    friend bool operator==(const KivoOutputState&, const KivoOutputState&) = default;
};

}  // namespace quorvalen
