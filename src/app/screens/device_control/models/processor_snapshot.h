#pragma once

#include <optional>
#include <vector>

#include "screens/device_control/models/channel_state.h"
#include "screens/device_control/models/input_source.h"
#include "screens/device_control/models/output_routing.h"
#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/models/routing_choice.h"

namespace quorvalen {

// What the application knows of the connected processor. Immutable: the with… calls give new values.
class ProcessorSnapshot {
public:
    ProcessorSnapshot(const ProcessorProfile& profile, double masterGainDb, std::vector<ChannelState> channels,
                      std::optional<InputSource> inputSource = std::nullopt,
                      std::optional<OutputRouting> routing = std::nullopt);

    const ProcessorProfile& profile() const { return *profile_; }
    double masterGainDb() const { return masterGainDb_; }
    const std::vector<ChannelState>& channels() const { return channels_; }
    const std::optional<InputSource>& inputSource() const { return inputSource_; }
    const std::optional<OutputRouting>& routing() const { return routing_; }

    // StateError for an index the snapshot does not hold.
    const ChannelState& channel(int index) const;
    ProcessorSnapshot copyWith(std::optional<std::vector<ChannelState>> channels,
                               std::optional<double> masterGainDb = std::nullopt) const;
    ProcessorSnapshot withMasterGainDb(double db) const { return copyWith(std::nullopt, db); }
    ProcessorSnapshot withChannel(const ChannelState& state) const;
    ProcessorSnapshot withRouting(std::optional<OutputRouting> routing) const;
    ProcessorSnapshot withInputSource(std::optional<InputSource> source) const;
    // The choice in force on a channel for the current input source.
    std::optional<RoutingChoice> routingOf(int channel) const;

private:
    const ProcessorProfile* profile_;
    double masterGainDb_;
    std::vector<ChannelState> channels_;
    std::optional<InputSource> inputSource_;
    std::optional<OutputRouting> routing_;
};

// A channel as decoded from replies, before its slope texts are matched against a profile.
struct ChannelStateDraft {
    int index = 0;
    bool muted = false;
    double gainDb = 0.0;
    double hpfFreqHz = 20.0;
    QString hpfSlope = QStringLiteral("OFF");
    double lpfFreqHz = 20000.0;
    QString lpfSlope = QStringLiteral("OFF");
    double delayMs = 0.0;
    bool polarityInverted = false;

    ChannelState toChannel(const ProcessorProfile& profile) const;
};

struct ProcessorSnapshotDraft {
    double masterGainDb = 0.0;
    std::vector<ChannelStateDraft> channels;

    // No input source and no routing; the caller adds them once read.
    ProcessorSnapshot toSnapshot(const ProcessorProfile& profile) const;
};

}  // namespace quorvalen
