#pragma once

namespace quorvalen {

// Enums of the engine's arguments and readings. Where an order is used as an index it is kept.
enum class DeckState { empty, loading, stopped, playing };
enum class EqBand { bass, mid, treble };
enum class KillState { off, on };
enum class CueSwitch { on, off };
enum class JogMode { nudge, scratch };
enum class GainSource { manual, automatic };
enum class AutomationState { idle, armed, cancelled, running };
enum class MeterZone { green, yellow, red };
enum class PanicPhase { idle, fading, silent };
enum class TransitionState { armed, running, aborted, idle, finished };
enum class TransitionAbortReason { none, userTouch, panic, outputChanged, outgoingStopped, incomingStopped };
enum class ArmStatus { armed, refusedBusy, refusedByGate, refusedCancelled, refusedNoTrack, refusedNotPlaying, refusedOnAir };
enum class TempoTrend { steady, rising, falling };
enum class EffectKind { filter, echo, reverb, brake };
enum class OutputDrop { none, bluetoothLost, cableLost, interfaceLost, outputStopped };
enum class SpeakerState { notNeeded, needsConfirmation, blockedAfterDrop };
enum class LatencySource { unknown, measured, reported };
enum class OutputMode { stereo, split, multi };
enum class SplitSide { masterLeft, masterRight };
enum class SetRecordingState { idle, recording, stopping };
enum class SetRecordingStopReason { none, diskFull, writeFailed };
enum class SetRecordingStart { started, alreadyRecording, nameTaken };
// A track load onto a deck: started (the deck shows loading, then the track), busy (the deck plays or
// loads), refused (this engine takes no tracks, or not this one).
enum class TrackLoadStart { started, busy, refused };

inline constexpr EqBand kEqBands[] = {EqBand::bass, EqBand::mid, EqBand::treble};
inline constexpr EffectKind kEffectKinds[] = {EffectKind::filter, EffectKind::echo, EffectKind::reverb, EffectKind::brake};

}  // namespace quorvalen
