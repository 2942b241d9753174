/*
 * Models the known processor state as a value and answers which routing choice is in force. The
 * with calls and copyWith copy the whole snapshot and alter the copy, so a snapshot held elsewhere
 * keeps its values. Decoded replies start as drafts, whose slope texts a profile turns into slopes
 * before they become channels.
 */
#include "screens/device_control/models/processor_snapshot.h"

#include "screens/device_control/models/protocol_errors.h"

namespace quorvalen {

// The profile is kept by address, so it must outlive the snapshot and its copies.
ProcessorSnapshot::ProcessorSnapshot(const ProcessorProfile& profile, double masterGainDb,
                                     std::vector<ChannelState> channels, std::optional<InputSource> inputSource,
                                     std::optional<OutputRouting> routing)
    : profile_(&profile),
      masterGainDb_(masterGainDb),
      channels_(std::move(channels)),
      inputSource_(inputSource),
      routing_(std::move(routing)) {}

// Searches by the index field, not by position, so the channels may stand in any order. The
// reference points into this snapshot and ends with it.
const ChannelState& ProcessorSnapshot::channel(int index) const {
    for (const ChannelState& state : channels_)
        if (state.index == index) return state;
    throw StateError(QStringLiteral("the snapshot holds no channel %1").arg(index));
}

// An absent argument keeps the old value: withMasterGainDb(-6.0) passes no channels and changes
// the gain alone. An empty vector is a value and leaves no channels.
ProcessorSnapshot ProcessorSnapshot::copyWith(std::optional<std::vector<ChannelState>> channels,
                                              std::optional<double> masterGainDb) const {
    ProcessorSnapshot copy = *this;
    if (channels) copy.channels_ = std::move(*channels);
    if (masterGainDb) copy.masterGainDb_ = *masterGainDb;
    return copy;
}

// An index the snapshot does not hold gives an unchanged copy, where channel() would throw.
ProcessorSnapshot ProcessorSnapshot::withChannel(const ChannelState& state) const {
    ProcessorSnapshot copy = *this;
    for (ChannelState& entry : copy.channels_)
        if (entry.index == state.index) entry = state;
    return copy;
}

// Here none clears the routing, unlike in copyWith, where none means keep.
ProcessorSnapshot ProcessorSnapshot::withRouting(std::optional<OutputRouting> routing) const {
    ProcessorSnapshot copy = *this;
    copy.routing_ = std::move(routing);
    return copy;
}

ProcessorSnapshot ProcessorSnapshot::withInputSource(std::optional<InputSource> source) const {
    ProcessorSnapshot copy = *this;
    copy.inputSource_ = source;
    return copy;
}

// Goes from source and channel to the stored wire value, then to the profile's choice for it; a
// gap at any step gives none.
std::optional<RoutingChoice> ProcessorSnapshot::routingOf(int channel) const {
    if (!inputSource_ || !routing_) return std::nullopt;
    const std::optional<int> wire = routing_->wireOf(*inputSource_, channel);
    if (!wire) return std::nullopt;
    const std::optional<RoutingChoice> choice = profile_->routingChoiceOf(*wire);
    if (!choice) return std::nullopt;
    // A wire value whose choice belongs to another source does not count, except under custom,
    // which accepts the choices of every source.
    if (*inputSource_ == InputSource::custom || choice->source == *inputSource_) return choice;
    return std::nullopt;
}

ChannelState ChannelStateDraft::toChannel(const ProcessorProfile& profile) const {
    ChannelState state;
    state.index = index;
    state.muted = muted;
    state.gainDb = gainDb;
    state.hpfFreqHz = hpfFreqHz;
    state.hpfSlope = profile.slopeFromWire(hpfSlope);
    state.lpfFreqHz = lpfFreqHz;
    state.lpfSlope = profile.slopeFromWire(lpfSlope);
    state.delayMs = delayMs;
    state.polarityInverted = polarityInverted;
    return state;
}

// Takes the drafts one for one in their order; neither their number nor their indices are checked
// against the profile.
ProcessorSnapshot ProcessorSnapshotDraft::toSnapshot(const ProcessorProfile& profile) const {
    std::vector<ChannelState> states;
    states.reserve(channels.size());
    for (const ChannelStateDraft& draft : channels) states.push_back(draft.toChannel(profile));
    return ProcessorSnapshot(profile, masterGainDb, std::move(states));
}

}  // namespace quorvalen
