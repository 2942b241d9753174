/*
 * Turns captured stereo samples into levels, spectra and transfer frames, in blocks that overlap
 * by half. The append methods fill and cap the buffers, and runBlocks then consumes them, so
 * samples must be appended before a run. Measurement samples are dropped as blocks are taken,
 * while the right input and the internal reference are read through positions that advance by
 * hops, leaving older samples in place for a delayed reference. A position is an index into its
 * buffer, so trimming or clearing the front of the buffer must adjust the position too.
 */
#include "services/analysis_block_processor.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvalen {

void convertCapturedSamples(const QByteArray& chunk, int channelCount, std::vector<double>& left,
                            std::vector<double>& right) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.constData());
    auto sample = [bytes](qsizetype at) {
        // The low byte comes first, and the cast to a signed type restores the sign: bytes 00 80
        // form 0x8000, which is -32768 and gives -1.0, while FF 7F gives 32767 / 32768, just under
        // 1.0.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8))) / 32768.0;
    };
    left.clear();
    right.clear();
    if (channelCount == 1) {
        const qsizetype n = chunk.size() / 2;
        for (qsizetype i = 0; i < n; ++i) left.push_back(sample(2 * i));
        right = left;
        return;
    }
    const qsizetype n = chunk.size() / 4;
    for (qsizetype i = 0; i < n; ++i) {
        left.push_back(sample(4 * i));
        right.push_back(sample(4 * i + 2));
    }
}

double rootMeanSquare(const double* samples, std::size_t count) {
    // Without this an empty input would divide 0 by 0 and return NaN.
    if (count == 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / count);
}

AnalysisBlockProcessor::AnalysisBlockProcessor(const Scheduler& scheduler, Output output)
    : output_(std::move(output)), builder_(scheduler) {}

void AnalysisBlockProcessor::appendCapture(const double* left, const double* right, std::size_t count) {
    measurement_.append(settings_.measurementSide == ChannelSide::left ? left : right, count);
    reference_.append(settings_.referenceSide == ChannelSide::left ? left : right, count);
    if (settings_.mode == AnalysisMode::tfDual) {
        rightInput_.append(right, count);
        capRightInput();
    }
}

void AnalysisBlockProcessor::appendServiceReference(const double* samples, std::size_t count) {
    serviceReference_.append(samples, count);
    const std::size_t n = static_cast<std::size_t>(settings_.frame.fftSize);
    // The cap grows with the alignment so that a long delay still finds its samples. With N = 1024
    // and no alignment it is 16384; with an alignment of 8192 the history is 10240 and the cap
    // becomes 20480.
    const std::size_t cap = std::max(16 * n, static_cast<std::size_t>(serviceReferenceHistory()) + 10 * n);
    if (serviceReference_.size() > cap) {
        const std::size_t removed = serviceReference_.size() - cap;
        serviceReference_.dropFront(removed);
        // The position follows the samples it pointed at, and stops at 0 when more was dropped
        // than had been passed.
        serviceReferencePosition_ = std::max(0LL, serviceReferencePosition_ - static_cast<long long>(removed));
    }
}

void AnalysisBlockProcessor::appendLockedCapture(const double* left, const double* right, const double* reference,
                                                 std::size_t count) {
    // The flag is set after both clears because each of them resets it. Later calls skip this step
    // until one side is cleared again.
    if (!referenceLocked_) {
        clearBlockBuffers();
        clearServiceReference();
        referenceLocked_ = true;
    }
    appendCapture(left, right, count);
    appendServiceReference(reference, count);
}

// How much of the internal reference before the current block's position is kept.
long long AnalysisBlockProcessor::serviceReferenceHistory() const {
    return std::max(settings_.referenceAlignmentSamples, 0) + 2LL * settings_.frame.fftSize;
}

void AnalysisBlockProcessor::capRightInput() {
    const std::size_t n = settings_.frame.fftSize;
    const auto a = static_cast<std::size_t>(std::max(settings_.referenceAlignmentSamples, 0));
    const std::size_t keep = std::max(16 * n, a + 10 * n);
    if (rightInput_.size() <= keep) return;
    // The next block starts a samples before the position, so only what lies before that start may
    // go. The buffer can therefore stay above its cap while the blocks lag behind.
    const std::size_t removable = rightInputPosition_ > a ? rightInputPosition_ - a : 0;
    const std::size_t r = std::min(rightInput_.size() - keep, removable);
    if (r == 0) return;
    rightInput_.dropFront(r);
    rightInputPosition_ -= r;
}

std::size_t AnalysisBlockProcessor::keptSamples() const {
    return measurement_.capacity() + reference_.capacity() + rightInput_.capacity() + serviceReference_.capacity() +
           blockM_.capacity() + blockR_.capacity() + capturedReference_.capacity();
}

void AnalysisBlockProcessor::clearBlockBuffers() {
    measurement_.clear();
    reference_.clear();
    referenceLocked_ = false;
}

void AnalysisBlockProcessor::resetRightInputAlignment() {
    rightInput_.clear();
    rightInputPosition_ = 0;
}

void AnalysisBlockProcessor::clearServiceReference() {
    serviceReference_.clear();
    serviceReferencePosition_ = 0;
    referenceLocked_ = false;
}

void AnalysisBlockProcessor::runBlocks() {
    // With a size of 0 or 1 the hop would be 0, no samples would be dropped and the loops would
    // not end.
    if (settings_.frame.fftSize < 4) return;
    if (settings_.mode == AnalysisMode::rtaSimple) spectrumOnlyLoop();
    else transferLoop();
}

const double* AnalysisBlockProcessor::resolveReference(const double* captureReference) {
    const std::size_t n = settings_.frame.fftSize;
    const std::size_t hop = n / 2;
    const long long a = settings_.referenceAlignmentSamples;
    if (!settings_.referenceEnabled) return nullptr;
    if (settings_.referenceSource == AudioReferenceSource::inputRight) {
        if (settings_.referenceSide == ChannelSide::left) {
            // The block comes straight from the capture here, but the position still advances so
            // that the unused right input can be trimmed.
            rightInputPosition_ += hop;
            capRightInput();
            return captureReference;
        }
        // The alignment shifts the start of the block: position 512 with an alignment of 100
        // starts at 412 and, for N = 1024, needs 1436 buffered samples.
        const long long d = static_cast<long long>(rightInputPosition_) - a;
        if (d < 0 || rightInput_.size() < static_cast<std::size_t>(d) + n) return nullptr;
        std::copy_n(rightInput_.data() + d, n, blockR_.begin());
        rightInputPosition_ += hop;
        capRightInput();
        return blockR_.data();
    }
    // The reference block starts a samples before the one in step with the measurement block: a delays it.
    if (serviceReference_.empty()) return nullptr;
    const long long p = serviceReferencePosition_;
    const long long s = p - a;
    const auto size = static_cast<long long>(serviceReference_.size());
    if (s >= 0 && size < s + static_cast<long long>(n)) return nullptr;
    // The delay estimation gets the unaligned pair whether or not the block is ready.
    if (output_.pairedHop && size >= p + static_cast<long long>(hop))
        output_.pairedHop(blockM_.data(), serviceReference_.data() + p, hop);
    const double* block = nullptr;
    // A negative start lies before the first buffered sample. With N = 1024 and an alignment of
    // 1024, positions 0 and 512 give no block, and position 1024 gives the first one, starting at
    // 0.
    if (s >= 0) {
        std::copy_n(serviceReference_.data() + s, n, blockR_.begin());
        block = blockR_.data();
    }
    // Before the delayed reference begins the blocks are skipped, the position moving with them.
    advanceServiceReference(hop);
    return block;
}

void AnalysisBlockProcessor::advanceServiceReference(std::size_t hop) {
    serviceReferencePosition_ += static_cast<long long>(hop);
    const long long history = serviceReferenceHistory();
    // The slack of 2N lets the trimming happen in batches instead of at every hop. With N = 1024
    // and no alignment the history is 2048, so position 4608 is the first above 4096; 2560 samples
    // go and the position returns to 2048.
    if (serviceReferencePosition_ > history + 2LL * settings_.frame.fftSize) {
        const long long removable = std::min(serviceReferencePosition_ - history,
                                             static_cast<long long>(serviceReference_.size()));
        serviceReference_.dropFront(static_cast<std::size_t>(removable));
        serviceReferencePosition_ -= removable;
    }
}

bool AnalysisBlockProcessor::internalReferenceDue() const {
    const long long a = settings_.referenceAlignmentSamples;
    if (a >= 0 || serviceReference_.empty()) return false;
    const auto n = static_cast<long long>(settings_.frame.fftSize);
    const long long s = serviceReferencePosition_ - a;
    // The wait is bounded by the measurement. With N = 1024, an alignment of -512 and position 0,
    // the block needs 1536 reference samples; once 1536 measurement samples are buffered as well,
    // waiting ends and the block runs as not ready.
    return static_cast<long long>(serviceReference_.size()) < s + n &&
           static_cast<long long>(measurement_.size()) < n - a;
}

void AnalysisBlockProcessor::noteReferenceNotReady() {
    // Once per stretch of skipped blocks and reference settings, not once per block.
    const std::pair<bool, AudioReferenceSource> condition{settings_.referenceEnabled, settings_.referenceSource};
    if (skippedFor_ == condition) return;
    skippedFor_ = condition;
    qDebug().noquote() << QString("audio_analysis: TF skipped: reference not ready (enabled=%1 source=%2 refBuf=%3)")
                              .arg(settings_.referenceEnabled ? "true" : "false")
                              .arg(QString::fromStdString(toString(settings_.referenceSource)))
                              .arg(serviceReference_.size());
}

void AnalysisBlockProcessor::transferLoop() {
    const std::size_t n = settings_.frame.fftSize;
    const std::size_t hop = n / 2;
    blockM_.resize(n);
    blockR_.resize(n);
    std::vector<double>& captureRef = capturedReference_;
    captureRef.resize(n);
    // Each pass needs a full block but consumes half of one: with N = 1024, 2048 samples give
    // three blocks and leave 512 behind.
    while (measurement_.size() >= n && reference_.size() >= n) {
        if (settings_.referenceSource == AudioReferenceSource::inputRight && settings_.referenceEnabled) {
            const auto p = static_cast<long long>(rightInputPosition_);
            const long long a = settings_.referenceAlignmentSamples;
            // The delayed reference would start before the buffered right input, so a hop is
            // passed over on all sides to keep them in step. Unlike a block whose internal
            // reference is not ready, this one yields no level or spectrum.
            if (p < a) {
                measurement_.dropFront(hop);
                reference_.dropFront(hop);
                rightInputPosition_ += hop;
                builder_.restartLongWindows();
                continue;
            }
            // A negative alignment waits for the reference that follows the measurement block.
            if (static_cast<long long>(rightInput_.size()) < p + static_cast<long long>(n) - a) break;
        }
        if (settings_.referenceSource == AudioReferenceSource::serviceStream && settings_.referenceEnabled &&
            internalReferenceDue())
            break;
        std::copy_n(measurement_.data(), n, blockM_.begin());
        std::copy_n(reference_.data(), n, captureRef.begin());
        measurement_.dropFront(hop);
        reference_.dropFront(hop);
        const double* resolved = resolveReference(captureRef.data());
        const bool ready = resolved != nullptr;
        // Level and spectrum are still produced without a ready reference, using the captured one
        // in its place; the level's ready flag tells the two cases apart.
        if (!resolved) resolved = captureRef.data();

        if (output_.level) output_.level({rootMeanSquare(blockM_.data(), n), rootMeanSquare(resolved, n), ready});
        StereoSpectrumData spectra = builder_.blockSpectra(blockM_.data(), resolved, static_cast<int>(n));
        if (output_.spectrum) output_.spectrum(std::move(spectra));
        if (ready) {
            auto frame = builder_.transferFrame(blockM_.data(), resolved, settings_.frame);
            if (frame && output_.transfer) output_.transfer(std::move(*frame));
        } else {
            // A skipped block leaves a gap in the sequence, so the long windows start over instead
            // of joining samples from both sides of it.
            builder_.restartLongWindows();
            noteReferenceNotReady();
        }
        // A ready block ends the stretch, so the next one that is skipped is logged again even
        // under the same settings.
        if (ready) skippedFor_.reset();
    }
}

void AnalysisBlockProcessor::spectrumOnlyLoop() {
    const std::size_t n = settings_.frame.fftSize;
    const std::size_t hop = n / 2;
    blockM_.resize(n);
    blockR_.resize(n);
    while (measurement_.size() >= n) {
        std::copy_n(measurement_.data(), n, blockM_.begin());
        // The measurement alone drives this loop. A reference shorter than a block is left out of
        // the spectrum instead of holding the block back.
        const bool fullReference = reference_.size() >= n;
        if (fullReference) std::copy_n(reference_.data(), n, blockR_.begin());
        measurement_.dropFront(hop);
        // Dropping a hop keeps the reference in step with the measurement; a remainder shorter
        // than a hop is emptied, so no more is removed than is there.
        if (reference_.size() >= hop) reference_.dropFront(hop);
        else reference_.clear();
        if (output_.level) output_.level({rootMeanSquare(blockM_.data(), n), 0.0, false});
        StereoSpectrumData spectra =
            builder_.blockSpectra(blockM_.data(), fullReference ? blockR_.data() : nullptr, static_cast<int>(n));
        if (output_.spectrum) output_.spectrum(std::move(spectra));
        auto frame = builder_.spectrumOnlyFrame(blockM_.data(), settings_.frame);
        if (frame && output_.transfer) output_.transfer(std::move(*frame));
    }
}

}  // namespace quorvalen
