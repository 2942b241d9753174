#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/models/kivo_enums.h"
#include "services/audio_route_service.h"

namespace quorvalen {

// Readings of one engine snapshot. Values only: a new state always comes as a new snapshot.
// Positions and lengths are frames at the snapshot's sample rate (48000).

inline constexpr int kKivoSampleRate = 48000;

// Meter zone of a level: red above redFrom, yellow from yellowFrom, else green.
MeterZone meterZoneOf(double level, double yellowFrom = 0.75, double redFrom = 0.9);

// The division slots of a deck's effects: the four effects by EffectKind, then the beat repeat.
inline constexpr std::size_t kRepeatDivisionSlot = 4;

struct DeckEffectsReading {
    std::array<bool, 4> on{};  // by EffectKind
    bool repeatHeld = false;
    bool tailsSounding = false;
    // Each slot's division in beats; 0 where the effect does not use beats (the reverb).
    std::array<double, 5> divisionBeats{};
    bool isOn(EffectKind kind) const { return on[std::size_t(kind)]; }
    double divisionOf(EffectKind kind) const { return divisionBeats[std::size_t(kind)]; }
    friend bool operator==(const DeckEffectsReading&, const DeckEffectsReading&) = default;
};

struct DeckSnapshot {
    DeckState state = DeckState::empty;
    std::int64_t positionFrames = 0;
    std::int64_t lengthFrames = 0;
    std::int64_t remainingFrames = 0;  // never below 0
    std::int64_t cuePointFrames = 0;
    bool onAir = false;
    std::int64_t trackGeneration = 0;

    bool hasEffects() const { return effectsReading.has_value(); }
    // Throws KivoUnsupportedError without a native effects reading.
    const DeckEffectsReading& effects() const;

    std::optional<DeckEffectsReading> effectsReading;
    friend bool operator==(const DeckSnapshot&, const DeckSnapshot&) = default;
};

struct EngineHealth {
    bool degraded = false;
    bool outputOpen = false;
    std::int64_t callbacks = 0;
    std::int64_t outputDrops = 0;       // drops since the engine started
    std::int64_t outputGeneration = 0;  // changes whenever the engine reopens or changes its output
    bool overloaded = false;
    std::int64_t lastError = 0;
    friend bool operator==(const EngineHealth&, const EngineHealth&) = default;
};

struct LimiterReading {
    double gainReductionDb = 0;
    double peakDb = 0;
    double ceilingDb = 0;
    friend bool operator==(const LimiterReading&, const LimiterReading&) = default;
};

struct MasterReading {
    double faderPosition = 0;
    double initialPosition = 0;
    double level = 0;
    friend bool operator==(const MasterReading&, const MasterReading&) = default;
};

struct ChannelReading {
    double gain = 0;
    double volume = 0;
    std::array<double, 3> eq{};        // by EqBand
    std::array<KillState, 3> kills{};  // by EqBand
    double filter = 0;
    double level = 0;
    MeterZone zone = MeterZone::green;
    friend bool operator==(const ChannelReading&, const ChannelReading&) = default;
};

struct MixerReading {
    ChannelReading channelA;
    ChannelReading channelB;
    double crossfader = 0.5;
    AutomationState automation = AutomationState::idle;
    double masterLevel = 0;
    MeterZone masterZone = MeterZone::green;
    double yellowFrom = 0.75;
    double redFrom = 0.9;
    int eqStepsBelow = 9;
    int eqStepsAbove = 9;
    int gainStepsBelow = 12;
    int gainStepsAbove = 12;

    const ChannelReading& channel(DeckId deck) const { return deck == DeckId::a ? channelA : channelB; }
    friend bool operator==(const MixerReading&, const MixerReading&) = default;
};

struct OutputReading {
    OutputKind kind = OutputKind::speaker;
    QString name;
    int channels = 2;
    int deviceChannels = 2;
    std::optional<double> latencyMs;
    int deviceSampleRate = kKivoSampleRate;
    std::int64_t bufferFrames = 0;
    friend bool operator==(const OutputReading&, const OutputReading&) = default;
};

struct CueReading {
    bool cueOnA = false;
    bool cueOnB = false;
    double cueMix = 0.5;
    bool cueOn(DeckId deck) const { return deck == DeckId::a ? cueOnA : cueOnB; }
    friend bool operator==(const CueReading&, const CueReading&) = default;
};

struct SetRecordingSnapshot {
    SetRecordingState state = SetRecordingState::idle;
    std::int64_t recordedFrames = 0;
    std::optional<QString> path;
    std::int64_t roomLeftFrames = 0;
    SetRecordingStopReason stopReason = SetRecordingStopReason::none;
    std::int64_t droppedFrames = 0;
    friend bool operator==(const SetRecordingSnapshot&, const SetRecordingSnapshot&) = default;
};

struct JinglesReading {
    QStringList playing;
    double fader = 1;
    friend bool operator==(const JinglesReading&, const JinglesReading&) = default;
};

// Tempo, key, sync and loop state of one deck.
struct DeckFeaturesReading {
    double bpm = 0;
    QString key;
    TempoTrend trend = TempoTrend::steady;
    bool synced = false;
    int selectedLoopIndex = 0;
    bool loopActive = false;
    friend bool operator==(const DeckFeaturesReading&, const DeckFeaturesReading&) = default;
};

struct TransitionReading {
    TransitionState state = TransitionState::idle;
    TransitionAbortReason abortReason = TransitionAbortReason::none;
    int generation = 0;  // grows by 1 on every abort
    double progress = 0;
    std::optional<DeckId> outgoing;
    std::optional<DeckId> incoming;
    bool armedOrRunning() const { return state == TransitionState::armed || state == TransitionState::running; }
    friend bool operator==(const TransitionReading&, const TransitionReading&) = default;
};

struct KivoSnapshot {
    int sampleRate = kKivoSampleRate;
    DeckSnapshot deckA;
    DeckSnapshot deckB;
    EngineHealth health;
    LimiterReading limiter;
    MasterReading master;
    PanicPhase panicPhase = PanicPhase::idle;
    std::int64_t engineCounter = 0;
    MixerReading mixer;
    OutputReading output;
    CueReading cue;
    SetRecordingSnapshot setRecording;
    JinglesReading jingles;
    std::optional<DeckFeaturesReading> deckFeaturesAReading;
    std::optional<DeckFeaturesReading> deckFeaturesBReading;
    std::optional<TransitionReading> transitionReading;

    const DeckSnapshot& deck(DeckId deck) const { return deck == DeckId::a ? deckA : deckB; }

    // The optional readings; absent, they throw KivoUnsupportedError naming the getter.
    bool hasDeckFeatures(DeckId deck) const;
    bool hasTransition() const { return transitionReading.has_value(); }
    const DeckFeaturesReading& deckFeatures(DeckId deck) const;
    const DeckFeaturesReading& deckFeaturesA() const;
    const DeckFeaturesReading& deckFeaturesB() const;
    const TransitionReading& transition() const;

    friend bool operator==(const KivoSnapshot&, const KivoSnapshot&) = default;
};

}  // namespace quorvalen
