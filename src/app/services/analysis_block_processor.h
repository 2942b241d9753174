#pragma once

#include <QByteArray>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "services/analysis_frames.h"
#include "services/sample_buffer.h"
#include "services/transfer_frame_builder.h"
#include "utils/analysis_config.h"
#include "models/channel_routing.h"

namespace quorvalen {

// Routing and reference settings of the block loops.
struct BlockSettings {
    AnalysisMode mode = AnalysisMode::tfDual;
    AudioReferenceSource referenceSource = AudioReferenceSource::inputRight;
    bool referenceEnabled = false;
    ChannelSide measurementSide = ChannelSide::left;
    ChannelSide referenceSide = ChannelSide::right;
    // Delays the reference against the measurement; negative values advance it.
    int referenceAlignmentSamples = 0;
    FrameSettings frame;
};

// PCM16 little-endian chunk to two channels: mono fills both, stereo splits the frames; a trailing
// incomplete sample or frame is dropped.
void convertCapturedSamples(const QByteArray& chunk, int channelCount, std::vector<double>& left,
                            std::vector<double>& right);

// Buffers routed capture samples, cuts them into blocks of N at a hop of N / 2, resolves the
// reference of each block and hands the frames to the output. Independent of any capture source.
class AnalysisBlockProcessor {
public:
    struct Output {
        std::function<void(const InputLevelData&)> level;
        std::function<void(StereoSpectrumData)> spectrum;
        std::function<void(TransferFunctionData)> transfer;
        // With the internal reference: each hop of measurement beside the reference samples the block
        // paired it with, before any alignment, so a delay read from them is the blocks' own.
        std::function<void(const double* measurement, const double* reference, std::size_t count)> pairedHop;
    };

    AnalysisBlockProcessor(const Scheduler& scheduler, Output output);

    BlockSettings& settings() { return settings_; }
    const BlockSettings& settings() const { return settings_; }
    TransferFrameBuilder& frames() { return builder_; }
    const TransferFrameBuilder& frames() const { return builder_; }

    // Routes one piece of both capture channels into the block buffers (and the right channel into
    // the alignment buffer in tfDual).
    void appendCapture(const double* left, const double* right, std::size_t count);
    // Appends the internal reference stream's left channel, capped at 16 x N (more for a long alignment).
    void appendServiceReference(const double* samples, std::size_t count);
    // Both capture channels with the internal reference that was sent as they were captured, sample for
    // sample. After anything emptied one side, both sides start over together, so they stay in step.
    void appendLockedCapture(const double* left, const double* right, const double* reference, std::size_t count);
    // Runs the block loop of the current mode until it stops making progress.
    void runBlocks();

    void clearBlockBuffers();
    void resetRightInputAlignment();
    void clearServiceReference();

    std::size_t measurementBuffered() const { return measurement_.size(); }
    std::size_t rightInputBuffered() const { return rightInput_.size(); }
    std::size_t rightInputPosition() const { return rightInputPosition_; }
    std::size_t serviceReferenceBuffered() const { return serviceReference_.size(); }
    long long serviceReferencePosition() const { return serviceReferencePosition_; }
    // The samples of storage its buffers hold on to.
    std::size_t keptSamples() const;

private:
    void transferLoop();
    void spectrumOnlyLoop();
    void capRightInput();
    // The reference block for the current measurement block; null when not ready.
    const double* resolveReference(const double* captureReference);
    void noteReferenceNotReady();
    // With the internal reference and an alignment that advances it: the reference for the next block
    // has not come yet but would have, had it kept pace with the measurement.
    bool internalReferenceDue() const;
    void advanceServiceReference(std::size_t hop);
    long long serviceReferenceHistory() const;

    Output output_;
    BlockSettings settings_;
    TransferFrameBuilder builder_;
    SampleBuffer measurement_, reference_, rightInput_, serviceReference_;
    std::size_t rightInputPosition_ = 0;
    long long serviceReferencePosition_ = 0;
    bool referenceLocked_ = false;
    std::vector<double> blockM_, blockR_, capturedReference_;
    // The reference settings under which skipped blocks were last logged; none once a block was ready.
    std::optional<std::pair<bool, AudioReferenceSource>> skippedFor_;
};

double rootMeanSquare(const double* samples, std::size_t count);

}  // namespace quorvalen
