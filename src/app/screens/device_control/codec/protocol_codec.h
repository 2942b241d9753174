#pragma once

#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "screens/device_control/codec/block_response.h"
#include "screens/device_control/codec/full_read_section.h"
#include "screens/device_control/models/input_source.h"
#include "screens/device_control/models/output_routing.h"
#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/models/processor_snapshot.h"

namespace quorvalen {

// The processor's text commands and the checks and decoders of its replies, for one profile.
// Builds texts only; performs no input or output. Readers never throw.
class ProtocolCodec {
public:
    explicit ProtocolCodec(const ProcessorProfile& profile) : profile_(&profile) {}

    const ProcessorProfile& profile() const { return *profile_; }

    static constexpr double kMsPerSample = 1.0 / 48.0;
    static const QString kFullRead;  // "a;"

    // Write commands.
    QString setGain(int channel, double db) const;
    QString setDelay(int channel, double ms) const;
    QString setPolarity(int channel, bool inverted) const;
    QString setMute(int channel, bool muted) const;
    QString setHpfFreq(int channel, double hz) const;
    QString setHpfSlope(int channel, const Slope& slope) const;
    QString setLpfFreq(int channel, double hz) const;
    QString setLpfSlope(int channel, const Slope& slope) const;
    // RangeError for a band or gain outside the layout, StateError without an input equalizer.
    QString setInputEqualizerGain(int band, int tenths) const;
    QString resetCrossover(int channel) const;
    QString setMasterGain(double db) const;
    QString setInputSource(InputSource source) const;
    QString setRouting(int channel, int wire) const;

    // Values as the wire carries them: clamped to the model's range, rounded to the wire's unit.
    int delayMsToInternal(double ms) const;
    long long gainTenths(double db) const;
    long long masterTenths(double db) const;
    static long long cutHz(double hz);
    static bool isDelayAsSent(double wantedMs, double readMs);
    static bool isMasterGainAsSent(double wantedDb, double readDb);
    static bool isCutFrequencyAsSent(double wantedHz, double readHz);
    static bool isMasterGainWrite(const QString& command);
    static bool isInputEqualizerWrite(const QString& command);

    // Reply readers.
    static QString unwrapAt(const QString& reply);
    static bool isAck(const QString& reply);
    static std::optional<BlockResponse> parseBlock(const QString& reply);
    static bool isReplyInStep(const QString& request, const QString& reply);
    // The reply header a read request expects ("100" for "E;"), or none for requests without one.
    static std::optional<QString> expectedHeader(const QString& request);
    std::optional<QString> blockFault(const QString& request, const QString& reply) const;
    ProcessorSnapshotDraft decodeSnapshot(const std::map<QString, QString>& replies) const;
    std::optional<std::vector<bool>> decodeMutes(const QString& reply) const;
    std::optional<std::vector<bool>> decodePolarities(const QString& reply) const;
    static std::optional<double> decodeMaster(const QString& reply);
    static std::optional<InputSource> decodeInputSource(const QString& reply);
    std::optional<OutputRouting> decodeRouting(const QString& reply) const;
    // StateError "<model> has no input equalizer" for a model without one.
    const InputEqualizerLayout& inputEqualizer() const;

    // Full read.
    FullReadResult<std::vector<int>> readInputEqualizer(const QString& fullRead) const;
    FullReadResult<std::vector<FullReadSection>> readOutsideInputEqualizer(const QString& fullRead) const;
    std::optional<QString> blockOfSection(const std::vector<FullReadSection>& sections, const QString& name) const;
    std::optional<double> decodeFullReadMaster(const std::vector<FullReadSection>& sections) const;
    std::optional<std::vector<GainDelayPolarity>> decodeGainDelayPolarity(
        const std::vector<FullReadSection>& sections) const;
    std::optional<QString> blockSectionsFault(const std::vector<FullReadSection>& sections) const;

private:
    std::optional<QString> shapeFault(const QString& header, const QString& reply,
                                      std::optional<BlockResponse>& block) const;
    bool slotCountFits(qsizetype count) const;
    std::optional<std::vector<bool>> decodeFlags(const QString& header, const QString& reply) const;

    const ProcessorProfile* profile_;
};

}  // namespace quorvalen
