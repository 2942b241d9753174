#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>
#include <QSignalSpy>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>

#include "platform/audio_recorder.h"
#include "services/audio_analysis_service.h"
#include "services/duplex_noise_stream.h"
#include "utils/delay_estimate_collector.h"
#include "utils/fft.h"
#include "support/virtual_scheduler.h"
#include "test_signals.h"
#include "../../../src/gateway/pink_noise.h"

using namespace quorvalen;
namespace qt = quorvalen::testing;

namespace {

QByteArray stereoPcm16(const std::vector<double>& left, const std::vector<double>& right) {
    QByteArray bytes(static_cast<qsizetype>(left.size() * 4), '\0');
    for (std::size_t i = 0; i < left.size(); ++i) {
        for (int c = 0; c < 2; ++c) {
            const double v = c == 0 ? left[i] : right[i];
            const auto s = static_cast<std::int16_t>(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
            bytes[static_cast<qsizetype>(4 * i + 2 * c)] = char(s & 0xff);
            bytes[static_cast<qsizetype>(4 * i + 2 * c + 1)] = char((s >> 8) & 0xff);
        }
    }
    return bytes;
}

struct RecorderScript {
    bool permission = true;
    std::set<std::pair<int, int>> working;  // (rate, channels) that open
    std::vector<std::pair<int, int>> attempts;
    std::vector<QString> devices;  // the device of each attempt
    std::function<void()> duringStart;  // runs inside the recorder's start
    platform::Pcm16StreamHandlers handlers;
    int stops = 0;

    void pushStereo(const std::vector<double>& left, const std::vector<double>& right) {
        handlers.onData(stereoPcm16(left, right));
    }
};

class FakeRecorder : public platform::AudioRecorder {
public:
    explicit FakeRecorder(RecorderScript& script) : script_(script) {}
    bool hasPermission() override { return script_.permission; }
    QList<platform::RecorderInputDevice> listInputDevices() override { return {}; }
    platform::RecorderStartResult startPcm16Stream(const platform::RecordConfig& config,
                                                   platform::Pcm16StreamHandlers handlers) override {
        script_.attempts.emplace_back(config.sampleRate, config.numChannels);
        script_.devices.push_back(config.deviceId);
        if (script_.duringStart) script_.duringStart();
        if (!script_.working.count({config.sampleRate, config.numChannels}))
            return {false, "device busy " + QString::number(config.sampleRate)};
        script_.handlers = std::move(handlers);
        return {true, {}};
    }
    void stop() override {
        ++script_.stops;
        if (script_.handlers.onDone) script_.handlers.onDone();
    }
    void dispose() override {}

private:
    RecorderScript& script_;
};

// Runs a task to its end on the event loop and keeps what it threw.
struct Outcome {
    bool done = false;
    std::string error;
    std::optional<AnalysisStartError::Kind> kind;
    bool stereoRequired = false;
};

QCoro::Task<void> observe(QCoro::Task<void> task, Outcome& outcome) {
    try {
        co_await std::move(task);
    } catch (const AnalysisStartError& e) {
        outcome.error = e.what();
        outcome.kind = e.kind();
    } catch (const StereoInputCaptureException& e) {
        outcome.error = e.what();
        outcome.stereoRequired = true;
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    outcome.done = true;
}

Outcome runToEnd(QCoro::Task<void> task) {
    Outcome outcome;
    auto observer = observe(std::move(task), outcome);
    for (int i = 0; i < 100 && !outcome.done; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(outcome.done);
    return outcome;
}

struct ServiceFixture : ::testing::Test {
    qt::VirtualScheduler clock;
    RecorderScript script;
    AudioAnalysisService service{clock, [this] { return std::make_unique<FakeRecorder>(script); }};
    std::vector<InputLevelData> levels;
    std::vector<TransferFunctionData> frames;

    ServiceFixture() {
        QObject::connect(&service, &AudioAnalysisService::levelFrame, [this](const InputLevelData& l) { levels.push_back(l); });
        QObject::connect(&service, &AudioAnalysisService::transferFunctionFrame,
                         [this](const TransferFunctionData& f) { frames.push_back(f); });
    }
    std::string startError() { return runToEnd(service.startAnalysis()).error; }
    void pump() { QCoreApplication::processEvents(); }
};

}  // namespace

TEST_F(ServiceFixture, EveryFailedAttemptInSpectrumModeGivesTheListedRates) {
    service.setAnalysisMode(AnalysisMode::rtaSimple);
    EXPECT_EQ(startError(),
              "Could not start audio capture. Tried sample rates 48000, 44100, 32000 with stereo and mono input. "
              "Last error: device busy 32000");
    EXPECT_EQ(script.attempts.size(), 6u);
    EXPECT_EQ(script.attempts[3], std::make_pair(48000, 1));
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(service.isStarting());
}

TEST_F(ServiceFixture, DualModeNeedsStereoAndTriesNoMono) {
    EXPECT_EQ(startError(),
              "A stereo input stream is required for dual-channel transfer function analysis. Last error: device busy 32000");
    EXPECT_EQ(script.attempts.size(), 3u);
    EXPECT_TRUE(runToEnd(service.startAnalysis()).stereoRequired);
}

TEST_F(ServiceFixture, RefusedPermissionStopsTheStart) {
    script.permission = false;
    EXPECT_EQ(startError(), "Microphone permission not granted");
    EXPECT_TRUE(script.attempts.empty());
    EXPECT_FALSE(service.isRunning());
}

TEST_F(ServiceFixture, FallsBackToTheFirstRateThatOpensAndKeepsTheAlignmentInMilliseconds) {
    script.working = {{44100, 2}};
    service.setReferenceAlignmentMilliseconds(10.0);
    EXPECT_EQ(startError(), "");
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(service.sampleRate(), 44100);
    EXPECT_EQ(service.channelCount(), 2);
    EXPECT_EQ(service.referenceAlignmentSamples(), 441);
    EXPECT_EQ(startError(), "");  // running: returns at once
    EXPECT_EQ(script.attempts.size(), 2u);
}

TEST_F(ServiceFixture, ASecondStartWhileOpeningIsRefused) {
    script.working = {{48000, 2}};
    Outcome second;
    script.duringStart = [&] {
        second = runToEnd(service.startAnalysis());
        script.duringStart = nullptr;
    };
    EXPECT_EQ(startError(), "");
    EXPECT_EQ(second.kind, AnalysisStartError::Kind::alreadyStarting);
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(script.attempts.size(), 1u);
}

TEST_F(ServiceFixture, FramesArriveAfterTheChunkAndStopDropsToZero) {
    script.working = {{48000, 2}};
    service.setFftSize(2048);
    service.setReferenceEnabled(true);
    ASSERT_EQ(startError(), "");
    const auto x = qt::whiteNoise(2048 * 3, 1);
    script.pushStereo(x, x);
    EXPECT_TRUE(levels.empty());  // delivered after the chunk handling
    pump();
    EXPECT_EQ(levels.size(), 5u);
    EXPECT_EQ(frames.size(), 5u);
    EXPECT_TRUE(levels.back().referenceReady);
    EXPECT_NEAR(frames.back().magnitudeDb[600], 0.0, 0.01);
    service.setFftSize(4096);  // refused while running
    EXPECT_EQ(service.fftSize(), 2048);

    runToEnd(service.stopAnalysis());
    pump();
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(script.stops, 1);
    EXPECT_EQ(levels.back().measurementRms, 0.0);
    EXPECT_FALSE(levels.back().referenceReady);
    EXPECT_EQ(service.processor().measurementBuffered(), 0u);
    const auto before = levels.size();
    script.pushStereo(x, x);  // a late chunk is ignored
    pump();
    EXPECT_EQ(levels.size(), before);
}

// A stalled event loop hands over the capture ring's two seconds in one chunk. Whatever feeds it (the
// capture's PCM16 chunks or the duplex's blocks), the buffers behind it keep the storage a steady flow of
// 100 ms chunks gives them, and the blocks go on.
TEST_F(ServiceFixture, AStallsTwoSecondsAtOnceKeepNoMoreStorageThanASteadyFlow) {
    using Feed = std::function<void(const std::vector<double>&)>;
    const std::vector<std::pair<const char*, Feed>> feeds = {
        {"capture", [this](const std::vector<double>& x) { script.pushStereo(x, x); }},
        {"duplex",
         [this](const std::vector<double>& x) {
             const std::vector<float> f(x.begin(), x.end());
             service.handleDuplexBlock(f.data(), f.data(), f.data(), f.size());
         }},
    };
    script.working = {{48000, 2}};
    service.setFftSize(8192);
    service.setReferenceEnabled(true);
    ASSERT_EQ(startError(), "");
    const auto noise = qt::whiteNoise(96000, 3);
    const std::vector<double> tenth(noise.begin(), noise.begin() + 4800);
    for (const auto& [name, feed] : feeds) {
        SCOPED_TRACE(name);
        for (int i = 0; i < 50; ++i) feed(tenth);
        pump();
        const std::size_t steady = service.keptSamples();
        const std::size_t blocks = levels.size();
        feed(noise);
        pump();
        EXPECT_NEAR(double(levels.size() - blocks), 96000.0 / 4096, 1.0) << "the two seconds are cut at once";
        for (int i = 0; i < 50; ++i) feed(tenth);
        pump();
        EXPECT_EQ(service.keptSamples(), steady);
    }
}

TEST_F(ServiceFixture, ABrokenCaptureIsReportedAsAStopWithItsReason) {
    script.working = {{48000, 2}};
    ASSERT_EQ(startError(), "");
    QSignalSpy stopped(&service, &AudioAnalysisService::analysisStopped);
    script.handlers.onError("gap in the captured audio");
    pump();
    pump();
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_EQ(stopped.at(0).at(0).toString(), "gap in the captured audio");
    EXPECT_FALSE(service.isRunning());
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back().measurementRms, 0.0);

    ASSERT_EQ(startError(), "");
    script.handlers.onDone();
    pump();
    pump();
    ASSERT_EQ(stopped.count(), 2);
    EXPECT_FALSE(service.isRunning());
}

TEST_F(ServiceFixture, SettingsNormaliseAndRefuse) {
    service.setReferenceAlignmentMilliseconds(NAN);
    EXPECT_EQ(service.referenceAlignmentMilliseconds(), 0.0);
    EXPECT_EQ(service.referenceAlignmentSamples(), 0);
    service.setReferenceAlignmentMilliseconds(-3);
    EXPECT_EQ(service.referenceAlignmentMilliseconds(), 0.0);
    service.setReferenceAlignmentMilliseconds(1.26);
    EXPECT_EQ(service.referenceAlignmentSamples(), 60);
    EXPECT_DOUBLE_EQ(service.referenceAlignmentMilliseconds(), 1.26);
    service.setReferenceAlignmentSamples(480, 0);
    EXPECT_DOUBLE_EQ(service.referenceAlignmentMilliseconds(), 10.0);
    // A found delay keeps its sign (a measurement ahead of its reference), within 1.5 s either way.
    service.setReferenceAlignmentSamples(-5, 48000);
    EXPECT_EQ(service.referenceAlignmentSamples(), -5);
    EXPECT_NEAR(service.referenceAlignmentMilliseconds(), -5 / 48.0, 1e-12);
    service.setReferenceAlignmentSamples(-1000000, 48000);
    EXPECT_EQ(service.referenceAlignmentSamples(), -72000);

    service.setFftSize(4096);
    EXPECT_EQ(service.fftSize(), 4096);
    service.setFftSize(1000);
    EXPECT_EQ(service.fftSize(), 8192);
    service.setTransferFunctionAveragingTau(50);
    EXPECT_EQ(service.averagingTauSeconds(), 10.0);
    service.setTransferFunctionOctaveSmoothingDivisions(99);
    EXPECT_EQ(service.magnitudeSmoothingDivisions(), 48);
    EXPECT_EQ(service.complexSmoothingDivisions(), 48);

    service.setReferenceEnabled(true);
    service.setAnalysisMode(AnalysisMode::rtaSimple);
    EXPECT_FALSE(service.referenceEnabled());
    service.setReferenceEnabled(true);
    EXPECT_FALSE(service.referenceEnabled());
    service.setAnalysisMode(AnalysisMode::tfDual);
    EXPECT_EQ(service.referenceSource(), AudioReferenceSource::inputRight);

    const int epoch = service.delayEstimateEpoch();
    service.setDelayCalculation(DelayCalculationId::m1);
    EXPECT_EQ(service.delayEstimateEpoch(), epoch);
    service.setDelayCalculation(DelayCalculationId::m5);
    EXPECT_EQ(service.delayEstimateEpoch(), epoch + 1);
}

TEST_F(ServiceFixture, MonoCaptureFeedsBothChannelsInSpectrumMode) {
    script.working = {{48000, 1}};
    service.setAnalysisMode(AnalysisMode::rtaSimple);
    service.setFftSize(2048);
    ASSERT_EQ(startError(), "");
    EXPECT_EQ(service.channelCount(), 1);
    const auto x = qt::whiteNoise(4096, 2);
    QByteArray mono(static_cast<qsizetype>(x.size() * 2), '\0');
    for (std::size_t i = 0; i < x.size(); ++i) {
        const auto s = static_cast<std::int16_t>(std::lround(x[i] * 32767));
        mono[static_cast<qsizetype>(2 * i)] = char(s & 0xff);
        mono[static_cast<qsizetype>(2 * i + 1)] = char((s >> 8) & 0xff);
    }
    script.handlers.onData(mono);
    pump();
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[0].settled);
    EXPECT_FALSE(frames[0].delayEstimateEpoch);
}

// An input chosen during a run takes effect: the capture reopens on it, and one that does not open
// stops the analysis with its reason.
TEST_F(ServiceFixture, AnInputDeviceChosenDuringARunReopensTheCaptureOnIt) {
    script.working = {{48000, 2}};
    service.setReferenceEnabled(true);
    service.setInputDevice("usb-a", "Interface A");
    ASSERT_EQ(startError(), "");
    ASSERT_EQ(script.devices, std::vector<QString>{"usb-a"});
    const auto x = qt::whiteNoise(6000, 21);
    script.pushStereo(x, x);
    EXPECT_GT(service.processor().measurementBuffered(), 0u);
    service.setInputDevice("usb-a", "Interface A");
    EXPECT_EQ(script.devices.size(), 1u) << "the same device again changes nothing";
    service.setInputDevice("usb-b", "Interface B");
    EXPECT_EQ(script.devices, (std::vector<QString>{"usb-a", "usb-b"}));
    EXPECT_EQ(script.stops, 1);
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(service.processor().measurementBuffered(), 0u) << "nothing of the old device is kept";
    script.pushStereo(x, x);
    EXPECT_GT(service.processor().measurementBuffered(), 0u) << "the new capture feeds the blocks";

    QSignalSpy stopped(&service, &AudioAnalysisService::analysisStopped);
    script.working.clear();
    service.clearInputDevice();
    pump();
    EXPECT_FALSE(service.isRunning());
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_TRUE(stopped.front().front().toString().contains("device busy")) << stopped.front().front().toString().toStdString();
}

// ---- streaming delay estimation ----

namespace {
struct ControlledJobs {
    std::vector<QPromise<DelayReadings>> promises;
    std::vector<std::size_t> sizes;
    StreamingDelayEstimation::JobRunner runner() {
        return [this](std::vector<double> m, std::vector<double>, int, std::vector<DelayCalculationId>) {
            sizes.push_back(m.size());
            promises.emplace_back();
            promises.back().start();
            return promises.back().future();
        };
    }
    void finish(std::size_t i, std::optional<double> delay) {
        promises[i].addResult(DelayReadings{{DelayCalculationId::m1, {delay, 5.0, std::nullopt}}});
        promises[i].finish();
        QCoreApplication::processEvents();
    }
};
}  // namespace

TEST_F(ServiceFixture, StreamingDelayRunsOneJobAtMostEveryHalfSecondAndSubtractsTheAlignment) {
    ControlledJobs jobs;
    service.setDelayJobRunner(jobs.runner());
    script.working = {{48000, 2}};
    service.setReferenceEnabled(true);
    service.setReferenceAlignmentMilliseconds(2.0);
    ASSERT_EQ(startError(), "");
    const auto x = qt::whiteNoise(4800, 3);
    for (int i = 0; i < 9; ++i) {  // 0.9 s: not enough audio yet
        script.pushStereo(x, x);
        clock.advance(Millis(100));
    }
    EXPECT_TRUE(jobs.promises.empty());
    script.pushStereo(x, x);  // 1.0 s
    ASSERT_EQ(jobs.promises.size(), 1u);
    EXPECT_EQ(jobs.sizes[0], 48000u);
    const int epoch = service.delayEstimateEpoch();
    clock.advance(Millis(600));
    script.pushStereo(x, x);  // slot still taken
    EXPECT_EQ(jobs.promises.size(), 1u);
    jobs.finish(0, 0.0125);
    EXPECT_NEAR(*service.latestStreamingDelaySeconds(), 0.0105, 1e-12);
    EXPECT_EQ(service.delayEstimateEpoch(), epoch + 1);
    script.pushStereo(x, x);  // next chunk after the job: starts at once
    ASSERT_EQ(jobs.promises.size(), 2u);
    clock.advance(Millis(100));
    script.pushStereo(x, x);
    EXPECT_EQ(jobs.promises.size(), 2u);  // within 0.5 s of the last start
    pump();
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(*frames.back().streamingDelaySeconds, 0.0105, 1e-12);
    EXPECT_EQ(frames.back().delayEstimateEpoch, service.delayEstimateEpoch());

    // Switched off during a job: the result is dropped.
    service.setStreamingDelayEstimationEnabled(false);
    jobs.finish(1, 0.02);
    EXPECT_FALSE(service.latestStreamingDelaySeconds());
    EXPECT_FALSE(service.streamingDelay().jobInFlight());
}

TEST_F(ServiceFixture, StreamingDelayOfAStaleConfigurationIsDroppedAndNoPeakClearsTheValue) {
    ControlledJobs jobs;
    service.setDelayJobRunner(jobs.runner());
    script.working = {{48000, 2}};
    service.setReferenceEnabled(true);
    ASSERT_EQ(startError(), "");
    const auto x = qt::whiteNoise(48000, 4);
    script.pushStereo(x, x);
    ASSERT_EQ(jobs.promises.size(), 1u);
    service.restartStreamingDelayEstimation();
    const int epoch = service.delayEstimateEpoch();
    jobs.finish(0, 0.01);
    EXPECT_FALSE(service.latestStreamingDelaySeconds());
    EXPECT_EQ(service.delayEstimateEpoch(), epoch);
    script.pushStereo(x, x);
    ASSERT_EQ(jobs.promises.size(), 2u);
    jobs.finish(1, std::nullopt);
    EXPECT_FALSE(service.latestStreamingDelaySeconds());
    EXPECT_EQ(service.delayEstimateEpoch(), epoch + 1);
}

TEST(StreamingDelayMedian, MiddleOfTheLastFive) {
    std::vector<double> history;
    double out = 0;
    for (double v : {0.010, 0.012, 0.011, 0.030, 0.011}) out = StreamingDelayEstimation::median(history, v);
    EXPECT_EQ(out, 0.011);
    StreamingDelayEstimation::median(history, 0.013);
    EXPECT_EQ(history.size(), 5u);
    EXPECT_EQ(history.front(), 0.012);
    EXPECT_EQ(StreamingDelayEstimation::retentionSamples(8192, 48000), 96000u);
    EXPECT_EQ(StreamingDelayEstimation::windowSamples(8192, 48000), 48000u);
}

// End to end on the real background worker: a measurement 5 ms behind the reference.
TEST_F(ServiceFixture, StreamingDelayOnTheWorkerReadsTheRealDelay) {
    script.working = {{48000, 2}};
    service.setReferenceEnabled(true);
    service.setDelayCalculation(DelayCalculationId::m5);
    ASSERT_EQ(startError(), "");
    const auto reference = qt::Biquad::lowPass(3000, 0.707, 48000).apply(qt::whiteNoise(60000, 8, 0.2));
    const auto measurement = qt::delayed(reference, 240, 0.7);
    QSignalSpy updated(&service.streamingDelay(), &StreamingDelayEstimation::estimateUpdated);
    script.pushStereo(measurement, reference);
    ASSERT_TRUE(service.streamingDelay().jobInFlight());
    ASSERT_TRUE(updated.wait(10000));
    ASSERT_TRUE(service.latestStreamingDelaySeconds());
    EXPECT_NEAR(*service.latestStreamingDelaySeconds(), 0.005, 1.0 / 48000);
}

// A path of known delay and response, measured the way the lab does it: capture chunks of 4096
// frames and, with the internal reference, reference blocks of 1024 frames that run ahead of the
// capture by a varying amount (as a timer-paced stream does). Every estimate of the selected
// strategy is the path's delay within one sample, and the lab's agreement rule accepts them.
namespace {
struct KnownPath {
    long delay;  // samples
    std::vector<double> taps{0.6, 0.25, -0.1};  // response after the delay; its peak is the first tap
    std::vector<double> apply(const std::vector<double>& x) const {
        std::vector<double> y(x.size(), 0.0);
        for (long i = 0; i < long(x.size()); ++i)
            for (long t = 0; t < long(taps.size()); ++t)
                if (i - delay - t >= 0) y[i] += taps[t] * x[i - delay - t];
        return y;
    }
};

std::vector<double> slice(const std::vector<double>& x, std::size_t from, std::size_t n) {
    from = std::min(from, x.size());
    return {x.begin() + long(from), x.begin() + long(std::min(x.size(), from + n))};
}
}  // namespace

TEST(StreamingDelayOnAKnownPath, EveryEstimateIsThePathsDelayInBothModes) {
    constexpr int kRate = 48000;
    constexpr std::size_t kChunk = 4096, kBlock = 1024;
    for (bool internal : {false, true}) {
        for (DelayCalculationId id : {DelayCalculationId::m5, DelayCalculationId::m6}) {
            for (long d : {0L, 48L, 6617L, 24000L}) {
                SCOPED_TRACE((internal ? "internal reference " : "dual ") + toString(id) + " d=" + std::to_string(d));
                qt::VirtualScheduler clock;
                RecorderScript script;
                script.working = {{kRate, 2}};
                AudioAnalysisService service{clock, [&script] { return std::make_unique<FakeRecorder>(script); }};
                service.setDelayJobRunner([](std::vector<double> m, std::vector<double> r, int rate, std::vector<DelayCalculationId> ids) {
                    return QtFuture::makeReadyFuture(calculateDelayReadings(m, ids, r, rate, 2.5));
                });
                service.setDelayCalculation(id);
                service.setReferenceEnabled(true);
                if (internal) service.setReferenceSource(AudioReferenceSource::serviceStream);
                ASSERT_EQ(runToEnd(service.startAnalysis()).error, "");
                std::vector<double> estimates;
                QObject::connect(&service.streamingDelay(), &StreamingDelayEstimation::estimateUpdated, [&] {
                    if (auto v = service.latestStreamingDelaySeconds()) estimates.push_back(*v);
                });
                const std::size_t total = std::size_t(5.2 * kRate);
                const auto reference = qt::Biquad::lowPass(9000, 0.707, kRate).apply(qt::whiteNoise(total, unsigned(d + 7), 0.2));
                const auto measurement = KnownPath{d}.apply(reference);
                const std::vector<double> silence(kChunk, 0.0);
                std::size_t referenceSent = 0;
                for (std::size_t at = 0, k = 0; at + kChunk <= total; at += kChunk, ++k) {
                    if (internal) {
                        const std::size_t lead = (2 + (k * 7) % 5) * kBlock;
                        for (; referenceSent < std::min(at + kChunk + lead, total); referenceSent += kBlock)
                            service.handleReferenceChunk(
                                stereoPcm16(slice(reference, referenceSent, kBlock), std::vector<double>(kBlock, 0.0)));
                        script.pushStereo(slice(measurement, at, kChunk), silence);
                    } else {
                        script.pushStereo(slice(measurement, at, kChunk), slice(reference, at, kChunk));
                    }
                    clock.advance(Millis(85));
                    QCoreApplication::processEvents();
                }
                ASSERT_GE(estimates.size(), 7u);
                for (double e : estimates) EXPECT_NEAR(e * kRate, double(d), 1.0);
                const std::vector<double> last(estimates.end() - 7, estimates.end());
                const auto agreed = findAgreedDelaySeconds(last);
                ASSERT_TRUE(agreed) << "not unstable";
                EXPECT_NEAR(*agreed * kRate, double(d), 1.0);
            }
        }
    }
}

// ---- duplex capture ----

namespace {
// A sound-server path as the duplex sees it: the noise it sends (at the volume of the moment) comes back on
// both inputs through known taps after a lag, in samples by seconds since the start, that may move before
// it holds. Samples become readable at 48 a millisecond of the clock.
class PathDuplex : public DuplexDevice {
public:
    // Without a noise of its own it sends low-passed white noise.
    PathDuplex(qt::VirtualScheduler& clock, std::function<long(double)> lag, std::vector<double> noise = {})
        : clock_(clock), lag_(std::move(lag)),
          noise_(noise.empty() ? qt::Biquad::lowPass(9000, 0.707, 48000).apply(qt::whiteNoise(48000 * 4, 21, 0.4))
                               : std::move(noise)) {}
    std::vector<double> taps{0.6, 0.25, -0.1};
    // When set, what the inputs hear of the looped noise at full volume instead of the taps (a room, computed
    // ahead on the whole loop), taken at the lag.
    std::vector<double> heard;
    // Stretches (from, to, in seconds of the noise sent) the inputs hear nothing of it, with the lag kept: the
    // output missed them while the input dropped as much.
    std::vector<std::pair<double, double>> missed;
    double volume = -1;
    int starts = 0, stops = 0;
    bool refuse = false;
    bool stalled = false;  // delivers nothing until the next start
    bool dead = false;     // delivers nothing at all
    std::vector<QString> inputs;
    bool running = false;

    bool setInputDevice(const QString& name) override {
        inputs.push_back(name);
        return true;
    }
    int startDuplex(int, int) override {
        if (refuse) return -1;
        ++starts;
        running = true;
        stalled = false;
        startedAt_ = clock_.now();
        sent_.clear();
        return 0;
    }
    int readDuplex(float* left, float* right, float* reference, int n) override {
        if (!running || stalled || dead) return 0;
        const long due = long((clock_.now() - startedAt_).count()) * 48;
        const int count = int(std::clamp<long>(due - long(sent_.size()), 0, n));
        for (int i = 0; i < count; ++i) {
            const long k = long(sent_.size());
            sent_.push_back(float(std::max(volume, 0.0) * noise_[std::size_t(k) % noise_.size()]));
            const long lag = lag_(double(k) / 48000);
            double y = 0;
            const double heardAt = double(k - lag) / 48000;
            if (std::any_of(missed.begin(), missed.end(), [&](const auto& m) { return heardAt >= m.first && heardAt < m.second; })) {
                left[i] = right[i] = 0.0f;
                reference[i] = sent_.back();
                continue;
            }
            if (!heard.empty()) {
                const long size = long(heard.size());
                y = std::max(volume, 0.0) * heard[std::size_t(((k - lag) % size + size) % size)];
                left[i] = right[i] = float(y);
                reference[i] = sent_.back();
                continue;
            }
            // A negative lag hears the noise before it is sent.
            for (long t = 0; t < long(taps.size()); ++t) {
                const long j = k - lag - t;
                if (j < 0) continue;
                y += taps[t] * (j < long(sent_.size()) ? double(sent_[std::size_t(j)])
                                                       : std::max(volume, 0.0) * noise_[std::size_t(j) % noise_.size()]);
            }
            left[i] = right[i] = float(y);
            reference[i] = sent_.back();
        }
        return count;
    }
    bool setDuplexVolume(double v) override {
        volume = v;
        return true;
    }
    bool stopDuplex() override {
        ++stops;
        running = false;
        return true;
    }
    const std::vector<double>& noise() const { return noise_; }
    std::complex<double> response(double f) const {
        std::complex<double> h = 0;
        for (std::size_t t = 0; t < taps.size(); ++t) h += taps[t] * std::polar(1.0, -2 * std::numbers::pi * f * double(t) / 48000);
        return h;
    }

private:
    qt::VirtualScheduler& clock_;
    std::function<long(double)> lag_;
    std::vector<double> noise_;
    std::vector<float> sent_;
    Millis startedAt_{0};
};

// How far the frame's (averaged) curve is from the path's response from 100 Hz to 10 kHz: the worst
// magnitude (dB) and phase (degrees) error and the least coherence.
struct CurveError {
    double magnitudeDb = 0, phaseDeg = 0, coherence = 1;
    double worstHz = 0;
};
CurveError curveError(const TransferFunctionData& f, const PathDuplex& path) {
    CurveError e;
    for (std::size_t i = 0; i < f.frequenciesHz.size(); ++i) {
        const double hz = f.frequenciesHz[i];
        if (hz < 100 || hz > 10000) continue;
        const auto h = path.response(hz);
        const double dm = std::abs(f.magnitudeDb[i] - 20 * std::log10(std::abs(h)));
        if (dm > e.magnitudeDb) e.worstHz = hz;
        e.magnitudeDb = std::max(e.magnitudeDb, dm);
        double dp = f.phaseDeg[i] - std::arg(h) * 180 / std::numbers::pi;
        dp = std::remainder(dp, 360.0);
        e.phaseDeg = std::max(e.phaseDeg, std::abs(dp));
        e.coherence = std::min(e.coherence, f.coherence[i]);
    }
    return e;
}

struct DuplexFixture : ServiceFixture {
    std::shared_ptr<PathDuplex> path;
    std::unique_ptr<DuplexNoiseStream> duplex;
    std::vector<int> found;

    void build(std::function<long(double)> lag, std::vector<double> noise = {}) {
        path = std::make_shared<PathDuplex>(clock, std::move(lag), std::move(noise));
        duplex = std::make_unique<DuplexNoiseStream>(path, clock);
        service.setDuplexStream(duplex.get());
        service.setDelayJobRunner([](std::vector<double> m, std::vector<double> r, int rate, std::vector<DelayCalculationId> ids) {
            return QtFuture::makeReadyFuture(calculateDelayReadings(m, ids, r, rate, 2.5));
        });
        // The lab's strategy; off, as when the lab hides the instant delay: the analyser still estimates to
        // align itself.
        service.setDelayCalculation(DelayCalculationId::m5);
        service.setStreamingDelayEstimationEnabled(false);
        service.setReferenceEnabled(true);
        service.setReferenceSource(AudioReferenceSource::serviceStream);
    }
    DuplexFixture() {
        QObject::connect(&service, &AudioAnalysisService::referenceAlignmentFound, [this](int samples, int rate) {
            EXPECT_EQ(rate, 48000);
            found.push_back(samples);
        });
    }
    void runFor(Millis span) {
        for (Millis end = clock.now() + span; clock.now() < end;) {
            clock.advance(Millis(10));
            pump();
        }
    }
    // The last curve drawn is the path's response.
    void expectTheLastCurveIsThePaths() {
        ASSERT_FALSE(frames.empty());
        const CurveError e = curveError(frames.back(), *path);
        EXPECT_LT(e.magnitudeDb, 0.01);
        EXPECT_LT(e.phaseDeg, 0.1);
    }
    // The analysis stopped, then the noise, and the duplex let go.
    void stopAll() {
        ASSERT_EQ(runToEnd(service.stopAnalysis()).error, "");
        duplex->stopNoise();
        service.setDuplexStream(nullptr);
    }
    ~DuplexFixture() override { service.setDuplexStream(nullptr); }
};
}  // namespace

// The path's lag is found and applied by the analyser alone, whatever it is from none to half a second,
// and the curve is then the path's response; the estimates behind the applied alignment are the path's
// delay within one sample.
TEST_F(DuplexFixture, TheAnalyserFindsTheDelayAndAppliesItByItself) {
    for (const long d : {0L, 48L, 6617L, 24000L}) {
        SCOPED_TRACE(d);
        service.setReferenceAlignmentSamples(0, 48000);
        build([d](double) { return d; });
        ASSERT_TRUE(duplex->startNoise(0.5));
        ASSERT_EQ(startError(), "");
        ASSERT_TRUE(service.capturesFromDuplex());
        EXPECT_TRUE(script.attempts.empty()) << "the recorder was opened";
        frames.clear();
        found.clear();
        runFor(Millis(8000));
        EXPECT_EQ(service.referenceAlignmentSamples(), d);
        EXPECT_EQ(found, d == 0 ? std::vector<int>{} : std::vector<int>{int(d)});
        ASSERT_FALSE(frames.empty());
        const CurveError e = curveError(frames.back(), *path);
        EXPECT_LT(e.magnitudeDb, 0.01) << e.worstHz << " Hz";
        EXPECT_LT(e.phaseDeg, 0.1);
        EXPECT_GT(e.coherence, 0.999);
        const auto& readings = service.streamingDelay().comparisonHistory().latest();
        ASSERT_TRUE(readings.count(service.delayCalculation()) && readings.at(service.delayCalculation()));
        EXPECT_NEAR(*readings.at(service.delayCalculation()) * 48000 + double(service.referenceAlignmentSamples()), double(d), 1.0);
        ASSERT_EQ(runToEnd(service.stopAnalysis()).error, "");
        EXPECT_TRUE(path->running) << "the generator still holds the duplex";
        duplex->stopNoise();
        EXPECT_FALSE(path->running);
        EXPECT_EQ(path->stops, 1);
        service.setDuplexStream(nullptr);
    }
}

namespace {
// Four seconds of the gateway's pink noise, as the duplex sends it at full gain.
std::vector<double> gatewayPinkNoise() {
    gateway::PinkNoise pink;
    std::vector<double> noise(48000 * 4);
    for (double& x : noise) x = pink.next(1.0f);
    return noise;
}

// A windowed-sinc delay of centre + fraction samples (2 x centre + 1 taps).
std::vector<double> fractionalDelayTaps(int centre, double fraction) {
    std::vector<double> taps(std::size_t(2 * centre + 1));
    for (int t = 0; t <= 2 * centre; ++t) {
        const double x = t - centre - fraction;
        const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double hann = 0.5 + 0.5 * std::cos(std::numbers::pi * x / (centre + 1));
        taps[std::size_t(t)] = sinc * hann;
    }
    return taps;
}
}  // namespace

// Before the lab's settings arrive the analyser runs m1, which works at a quarter of the rate and reads
// steps of 4 samples. On the gateway's own pink noise the analyser still aligns itself to the sample: an
// integer path delay exactly, a fractional one to its nearest sample, and the curve, published only from
// then on, is the path's.
TEST_F(DuplexFixture, TheAnalyserAlignsItselfToTheSampleWhicheverStrategyIsSelected) {
    struct Case {
        long lag;
        double fraction;  // < 0: the 3-tap path with its peak at the lag, else a windowed sinc
        long expected;
    };
    const Case cases[] = {{2053, -1, 2053}, {2054, -1, 2054}, {2055, -1, 2055}, {6617, -1, 6617},
                          {23999, -1, 23999}, {2037, 0.25, 2053}, {2037, 0.75, 2054}, {6601, 0.4, 6617}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lag) + " + " + std::to_string(c.fraction));
        service.setReferenceAlignmentSamples(0, 48000);
        build([lag = c.lag](double) { return lag; }, gatewayPinkNoise());
        if (c.fraction >= 0) path->taps = fractionalDelayTaps(16, c.fraction);
        service.setDelayCalculation(DelayCalculationId::m1);
        // No curve is published before the delay is found.
        int early = 0;
        const auto counter = QObject::connect(&service, &AudioAnalysisService::transferFunctionFrame,
                                              [&](const TransferFunctionData&) { early += service.referenceAlignmentSamples() != c.expected; });
        ASSERT_TRUE(duplex->startNoise(0.5));
        ASSERT_EQ(startError(), "");
        frames.clear();
        found.clear();
        runFor(Millis(8000));
        QObject::disconnect(counter);
        EXPECT_EQ(early, 0);
        EXPECT_EQ(service.referenceAlignmentSamples(), c.expected);
        EXPECT_EQ(found, std::vector<int>{int(c.expected)});
        ASSERT_FALSE(frames.empty());
        // The curve is the path's response less the applied delay.
        const auto& f = frames.back();
        double magnitudeDb = 0, phaseDeg = 0;
        for (std::size_t i = 0; i < f.frequenciesHz.size(); ++i) {
            const double hz = f.frequenciesHz[i];
            if (hz < 100 || hz > 10000) continue;
            const auto h = path->response(hz) * std::polar(1.0, 2 * std::numbers::pi * hz * double(c.expected - c.lag) / 48000);
            magnitudeDb = std::max(magnitudeDb, std::abs(f.magnitudeDb[i] - 20 * std::log10(std::abs(h))));
            phaseDeg = std::max(phaseDeg, std::abs(std::remainder(f.phaseDeg[i] - std::arg(h) * 180 / std::numbers::pi, 360.0)));
        }
        EXPECT_LT(magnitudeDb, 0.01);
        EXPECT_LT(phaseDeg, 0.1);
        // The strategy shown is still the selected one, with its own steps.
        const auto& readings = service.streamingDelay().comparisonHistory().latest();
        ASSERT_TRUE(readings.count(DelayCalculationId::m1) && readings.at(DelayCalculationId::m1));
        EXPECT_NEAR(*readings.at(DelayCalculationId::m1) * 48000 + double(c.expected), double(c.expected), 2.0);
        stopAll();
    }
}

// As on the test server: the lag grows for two seconds after the start, then holds, and later jumps by a
// period's worth. The analyser follows it, and the curve is right within 10 s of the start and again
// after the jump.
TEST_F(DuplexFixture, TheAnalyserFollowsALagThatMovesUntilItHolds) {
    build([](double t) { return t < 2.0 ? 1043L + long(329 * t / 2.0) : t < 12.0 ? 1372L : 2396L; });
    ASSERT_EQ(startError(), "");
    // The generator after the analysis: the duplex was silent until now.
    EXPECT_EQ(path->volume, 0.0);
    ASSERT_TRUE(duplex->startNoise(0.5));
    EXPECT_EQ(path->starts, 1);
    runFor(Millis(10000));
    EXPECT_EQ(service.referenceAlignmentSamples(), 1372);
    ASSERT_FALSE(frames.empty());
    CurveError e = curveError(frames.back(), *path);
    EXPECT_LT(e.magnitudeDb, 0.01);
    EXPECT_LT(e.phaseDeg, 0.1);
    runFor(Millis(8000));
    EXPECT_EQ(service.referenceAlignmentSamples(), 2396);
    e = curveError(frames.back(), *path);
    EXPECT_LT(e.magnitudeDb, 0.01);
    EXPECT_LT(e.phaseDeg, 0.1);
    EXPECT_EQ(found.back(), 2396);
}

// A jump of the server's lag (an underrun of the duplex's output) while the curve holds: the curve stops being
// drawn within a few blocks, before the finder has seen the new lag, and the right one is back, from averages
// that mix no misaligned block, within 2.5 s; a small jump and one of thousands of samples alike.
TEST_F(DuplexFixture, AfterALagJumpNoWrongCurveIsDrawnAndTheRightOneIsBackSoon) {
    for (const long jump : {256L, 1024L, 9000L}) {
        SCOPED_TRACE(jump);
        service.setReferenceAlignmentSamples(0, 48000);
        build([jump](double t) { return t < 8.0 ? 1372L : 1372L + jump; });
        std::vector<std::pair<Millis, bool>> drawn;  // when, and whether it was the path's response
        const auto recorder = QObject::connect(&service, &AudioAnalysisService::transferFunctionFrame,
                                               [&](const TransferFunctionData& f) {
                                                   const CurveError e = curveError(f, *path);
                                                   drawn.emplace_back(clock.now(), e.magnitudeDb < 0.1 && e.phaseDeg < 1.0);
                                               });
        ASSERT_TRUE(duplex->startNoise(0.5));
        ASSERT_EQ(startError(), "");
        const Millis start = clock.now();
        runFor(Millis(16000));
        QObject::disconnect(recorder);
        ASSERT_FALSE(drawn.empty());
        // The stream's clock and the path's run from the same start.
        const Millis jumpAt = start + Millis(8000);
        // The last wrong frame, and the frame that ended the last pause in the drawing (a block is 85 ms).
        Millis lastWrong = jumpAt, backAt = jumpAt;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const auto& [at, ok] = drawn[i];
            if (at < jumpAt) EXPECT_TRUE(ok) << "a wrong curve before the jump at " << (at - start).count() << " ms";
            if (!ok) lastWrong = at;
            if (i > 0 && at > jumpAt && at - drawn[i - 1].first > Millis(200)) backAt = at;
        }
        std::printf("jump %ld: last wrong curve %lld ms after the jump, the right one back after %lld ms\n", jump,
                    static_cast<long long>((lastWrong - jumpAt).count()), static_cast<long long>((backAt - jumpAt).count()));
        EXPECT_LE((lastWrong - jumpAt).count(), 300) << "a wrong curve drawn that long after the jump (ms)";
        EXPECT_GT(backAt, lastWrong) << "the curve did not stop";
        EXPECT_LE((backAt - jumpAt).count(), 2500) << "the right curve back that long after the jump (ms)";
        EXPECT_TRUE(drawn.back().second);
        EXPECT_EQ(service.referenceAlignmentSamples(), 1372 + jump);
        stopAll();
    }
}

// A jump of the server's lag by more than a block sees (so that no block reads a lag of its own), just around
// the moment a finding holds, the finder's stretch still at the old lag: the blocks after it are noise to one
// another, and no curve of theirs is drawn, whichever block the jump falls in; the new lag is found after it.
TEST_F(DuplexFixture, ALagJumpAsAFindingHoldsDrawsNoWrongCurve) {
    // When the first curve is drawn without a jump.
    build([](double) { return 1372L; });
    ASSERT_TRUE(duplex->startNoise(0.5));
    ASSERT_EQ(startError(), "");
    const Millis opened = clock.now();
    while (frames.empty() && clock.now() - opened < Millis(10000)) runFor(Millis(10));
    ASSERT_FALSE(frames.empty());
    const long firstCurveMs = long((clock.now() - opened).count());
    stopAll();
    frames.clear();
    int jumps = 0, wrongRuns = 0;
    // Every 150 ms, and every 25 ms over the last blocks before the hold, where the block across the jump
    // still reads the held lag and the blocks after it read none.
    for (long at = firstCurveMs - 900; at <= firstCurveMs + 300; at += at >= firstCurveMs - 400 && at < firstCurveMs ? 25 : 150) {
        SCOPED_TRACE("jump at " + std::to_string(at) + " ms");
        service.setReferenceAlignmentSamples(0, 48000);
        build([at](double t) { return t * 1000 < double(at) ? 1372L : 1372L + 9000; });
        int wrong = 0;
        std::optional<CurveError> first;
        const auto recorder = QObject::connect(&service, &AudioAnalysisService::transferFunctionFrame,
                                               [&](const TransferFunctionData& f) {
                                                   const CurveError e = curveError(f, *path);
                                                   if (e.magnitudeDb < 0.1 && e.phaseDeg < 1.0) return;
                                                   if (!wrong++) first = e;
                                               });
        ASSERT_TRUE(duplex->startNoise(0.5));
        ASSERT_EQ(startError(), "");
        runFor(Millis(at + 3000));
        QObject::disconnect(recorder);
        ++jumps;
        if (wrong) {
            ++wrongRuns;
            ADD_FAILURE() << wrong << " wrong curves, the first " << first->magnitudeDb << " dB, " << first->phaseDeg
                          << " deg off, coherence " << first->coherence;
        }
        EXPECT_EQ(service.referenceAlignmentSamples(), 1372 + 9000);
        expectTheLastCurveIsThePaths();
        stopAll();
        frames.clear();
    }
    std::printf("first curve at %ld ms; %d of %d jumps drew a wrong curve\n", firstCurveMs, wrongRuns, jumps);
}

namespace {
// A room's response: the direct sound (1) at the first sample, six early reflections and a diffuse tail that
// decays by 60 dB in rt60, scaled so that the direct sound stands drrDb above all the rest.
std::vector<double> roomResponse(double rt60, double drrDb) {
    const int rate = 48000, tailFrom = int(0.003 * rate);
    std::vector<double> h(std::size_t(1.2 * rt60 * rate), 0.0);
    h[0] = 1.0;
    std::mt19937 rng(5);
    std::normal_distribution<double> gauss;
    double tail = 0;
    for (std::size_t i = std::size_t(tailFrom); i < h.size(); ++i) {
        h[i] = gauss(rng) * std::exp(-6.9078 * double(i - std::size_t(tailFrom)) / rate / rt60);
        tail += h[i] * h[i];
    }
    const double reflections[][2] = {{0.0042, 0.6}, {0.0071, -0.45}, {0.0113, 0.5}, {0.0168, -0.35}, {0.0235, 0.3}, {0.031, 0.25}};
    double early = 0;
    for (const auto& r : reflections) early += r[1] * r[1];
    // Up to half the reverberant energy in the reflections, none louder than it is above (the first at 0.6 of
    // the direct sound), the rest in the tail.
    const double rest = std::pow(10.0, -drrDb / 10.0);
    const double scale = std::min(1.0, std::sqrt(rest / 2 / early));
    for (std::size_t i = std::size_t(tailFrom); i < h.size(); ++i) h[i] *= std::sqrt((rest - scale * scale * early) / tail);
    for (const auto& r : reflections) h[std::size_t(r[0] * rate)] += r[1] * scale;
    return h;
}

// The looped signal x through h, looped as x is, with white noise snrDb below it.
std::vector<double> loopThrough(const std::vector<double>& x, const std::vector<double>& h, double snrDb) {
    const std::size_t n = x.size(), taps = h.size();
    std::size_t size = 1;
    while (size < n + 2 * taps) size *= 2;
    const RealFftPlan plan{int(size)};
    // The loop's last taps before its start, so that the part kept is the looped one.
    std::vector<double> a(size, 0.0), b(size, 0.0), y(size);
    for (std::size_t i = 0; i < n + taps; ++i) a[i] = x[(i + n - taps) % n];
    std::copy(h.begin(), h.end(), b.begin());
    std::vector<Complex> sa(size / 2 + 1), sb(size / 2 + 1), scratch(size / 2);
    plan.forward(a.data(), sa.data(), scratch.data());
    plan.forward(b.data(), sb.data(), scratch.data());
    for (std::size_t k = 0; k < sa.size(); ++k) sa[k] = sa[k] * sb[k];
    plan.inverse(sa.data(), y.data());
    std::vector<double> heard(y.begin() + long(taps), y.begin() + long(taps + n));
    double power = 0;
    for (double v : heard) power += v * v;
    const auto noise = qt::whiteNoise(n, 17, std::sqrt(power / double(n) * std::pow(10.0, -snrDb / 10.0)));
    for (std::size_t i = 0; i < n; ++i) heard[i] += noise[i];
    return heard;
}
}  // namespace

// In a reverberant room, far from the loudspeaker and with noise, each block's own lag still reads clearly at
// the direct sound: the analyser aligns itself on it, and draws a curve from nearly every block from then on.
TEST_F(DuplexFixture, InAReverberantRoomTheCurvesAreStillDrawn) {
    struct Case {
        const char* name;
        double rt60, drrDb, snrDb;
        int fftSize;
        double leastDrawn;  // of the blocks over the last 4 s
    };
    for (const Case& c : {Case{"a living room", 0.4, 0.0, 30.0, 8192, 1.0},
                          Case{"a hall, far from the loudspeaker, noisy", 1.2, -10.0, 10.0, 8192, 1.0},
                          Case{"the same hall, small blocks", 1.2, -10.0, 10.0, 4096, 1.0},
                          Case{"a room, small blocks", 0.6, -6.0, 20.0, 2048, 1.0},
                          Case{"the hall, smallest blocks", 1.2, -10.0, 10.0, 2048, 0.95}}) {
        SCOPED_TRACE(c.name);
        service.setReferenceAlignmentSamples(0, 48000);
        service.setFftSize(c.fftSize);
        build([](double) { return 1372L; }, gatewayPinkNoise());
        path->heard = loopThrough(path->noise(), roomResponse(c.rt60, c.drrDb), c.snrDb);
        ASSERT_TRUE(duplex->startNoise(0.5));
        ASSERT_EQ(startError(), "");
        runFor(Millis(6000));
        EXPECT_EQ(service.referenceAlignmentSamples(), 1372);
        frames.clear();
        runFor(Millis(4000));
        const double blocks = 4.0 / TransferFrameBuilder::hopSeconds(c.fftSize, 48000);
        std::printf("%s: %zu curves of %.0f blocks\n", c.name, frames.size(), blocks);
        EXPECT_GE(double(frames.size()), std::floor(c.leastDrawn * blocks) - 1);
        EXPECT_EQ(service.referenceAlignmentSamples(), 1372);
        stopAll();
        frames.clear();
    }
}

// The finder reads the last two seconds before its job started, and on a busy machine its result comes late: a
// slip of two samples a second or so before a job holds the old lag in most of that job's data, while every block of
// the last 1.2 s reads the new one. No curve is drawn at the finding's lag while the blocks read another, wherever
// the slip falls around the first hold; the new lag is applied after it.
TEST_F(DuplexFixture, AFindingOfALagTheBlocksHaveLeftDoesNotHold) {
    std::vector<std::pair<Millis, std::shared_ptr<QPromise<DelayReadings>>>> late;
    std::vector<DelayReadings> lateResults;
    const auto lateRunner = [&](std::vector<double> m, std::vector<double> r, int rate, std::vector<DelayCalculationId> ids) {
        auto promise = std::make_shared<QPromise<DelayReadings>>();
        promise->start();
        lateResults.push_back(calculateDelayReadings(m, ids, r, rate, 2.5));
        late.emplace_back(clock.now() + Millis(700), promise);
        return promise->future();
    };
    const auto runLate = [&](Millis span) {
        for (Millis end = clock.now() + span; clock.now() < end;) {
            clock.advance(Millis(10));
            for (std::size_t i = 0; i < late.size();) {
                if (late[i].first > clock.now()) {
                    ++i;
                    continue;
                }
                late[i].second->addResult(lateResults[i]);
                late[i].second->finish();
                late.erase(late.begin() + long(i));
                lateResults.erase(lateResults.begin() + long(i));
            }
            pump();
        }
    };
    int slips = 0, wrongRuns = 0;
    for (long at = 1500; at <= 4500; at += 250) {
        SCOPED_TRACE("slip at " + std::to_string(at) + " ms");
        service.setReferenceAlignmentSamples(0, 48000);
        build([at](double t) { return t * 1000 < double(at) ? 1372L : 1374L; }, gatewayPinkNoise());
        service.setDelayJobRunner(lateRunner);
        int wrong = 0;
        Millis start{0};
        const auto recorder = QObject::connect(&service, &AudioAnalysisService::transferFunctionFrame, [&](const TransferFunctionData& f) {
            const double residual = double(service.referenceAlignmentSamples() - 1374);
            double phaseDeg = 0;
            for (std::size_t i = 0; i < f.frequenciesHz.size(); ++i) {
                const double hz = f.frequenciesHz[i];
                if (hz < 100 || hz > 10000) continue;
                const auto h = path->response(hz) * std::polar(1.0, 2 * std::numbers::pi * hz * residual / 48000);
                phaseDeg = std::max(phaseDeg, std::abs(std::remainder(f.phaseDeg[i] - std::arg(h) * 180 / std::numbers::pi, 360.0)));
            }
            // Before the slip every curve is at 1372; from it on, only one at 1374 is right.
            wrong += residual != 0 && clock.now() - start > Millis(at) + Millis(200) && phaseDeg > 10.0;
        });
        start = clock.now();
        ASSERT_TRUE(duplex->startNoise(0.5));
        ASSERT_EQ(startError(), "");
        runLate(Millis(12000));
        QObject::disconnect(recorder);
        ++slips;
        if (wrong) {
            ++wrongRuns;
            ADD_FAILURE() << wrong << " curves drawn at another lag after the slip";
        }
        EXPECT_EQ(service.referenceAlignmentSamples(), 1374);
        stopAll();
        frames.clear();
        while (!late.empty()) runLate(Millis(100));
    }
    std::printf("%d of %d slips drew curves at the lag the blocks had left\n", wrongRuns, slips);
}

// A path whose delay lies halfway between two samples (a filter's phase puts it there): the finder's rounding
// may go either way from one reading to the next while each block's own lag stays where it held. The curve,
// once drawn, stays, at the delay it first held, and is the path's.
TEST_F(DuplexFixture, ADelayBetweenTwoSamplesKeepsItsCurve) {
    for (const double fraction : {0.5, 0.47, 0.53}) {
        SCOPED_TRACE(fraction);
        service.setReferenceAlignmentSamples(0, 48000);
        build([](double) { return 1372L; }, gatewayPinkNoise());
        path->taps = fractionalDelayTaps(16, fraction);
        std::vector<std::pair<Millis, bool>> drawn;  // when, and whether it was the path's response
        const auto recorder = QObject::connect(&service, &AudioAnalysisService::transferFunctionFrame, [&](const TransferFunctionData& f) {
            const double residual = double(service.referenceAlignmentSamples() - 1372);
            double magnitudeDb = 0, phaseDeg = 0;
            for (std::size_t i = 0; i < f.frequenciesHz.size(); ++i) {
                const double hz = f.frequenciesHz[i];
                if (hz < 100 || hz > 10000) continue;
                const auto h = path->response(hz) * std::polar(1.0, 2 * std::numbers::pi * hz * residual / 48000);
                magnitudeDb = std::max(magnitudeDb, std::abs(f.magnitudeDb[i] - 20 * std::log10(std::abs(h))));
                phaseDeg = std::max(phaseDeg, std::abs(std::remainder(f.phaseDeg[i] - std::arg(h) * 180 / std::numbers::pi, 360.0)));
            }
            drawn.emplace_back(clock.now(), magnitudeDb < 0.1 && phaseDeg < 1.0);
        });
        found.clear();
        ASSERT_TRUE(duplex->startNoise(0.5));
        ASSERT_EQ(startError(), "");
        runFor(Millis(20000));
        QObject::disconnect(recorder);
        ASSERT_FALSE(drawn.empty());
        Millis longestGap{0};
        int wrong = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            wrong += !drawn[i].second;
            if (i > 0) longestGap = std::max(longestGap, drawn[i].first - drawn[i - 1].first);
        }
        EXPECT_EQ(wrong, 0) << "of " << drawn.size();
        EXPECT_LE(longestGap.count(), 200) << "ms without a curve after the first; alignments applied: " << ::testing::PrintToString(found);
        EXPECT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
        stopAll();
        frames.clear();
    }
}

// A glitch that keeps the lag (the output missed a stretch, the input dropped as much): the blocks across it still
// read the held lag and keep its phase, but their magnitude is off. No curve of averages that took such a block is
// drawn; the averages start again after it, and the right curve is back within 1.5 s. A stretch longer than a
// block leaves blocks that hear nothing at all: the alignment is dropped and found again, on the same delay.
TEST_F(DuplexFixture, AGlitchThatKeepsTheLagDrawsNoWrongCurve) {
    for (const auto [ms, backWithinMs] : {std::pair{5.0, 1500}, {20.0, 1500}, {60.0, 1500}, {250.0, 2500}}) {
        SCOPED_TRACE(std::to_string(ms) + " ms missed");
        service.setReferenceAlignmentSamples(0, 48000);
        build([](double) { return 1372L; }, gatewayPinkNoise());
        path->missed = {{8.0, 8.0 + ms / 1000}};
        std::vector<std::pair<Millis, CurveError>> drawn;
        const auto recorder = QObject::connect(&service, &AudioAnalysisService::transferFunctionFrame, [&](const TransferFunctionData& f) {
            if (f.settled) drawn.emplace_back(clock.now(), curveError(f, *path));
        });
        found.clear();
        ASSERT_TRUE(duplex->startNoise(0.5));
        ASSERT_EQ(startError(), "");
        const Millis start = clock.now();
        runFor(Millis(12000));
        QObject::disconnect(recorder);
        int wrong = 0;
        double worstDb = 0;
        Millis lastBeforeGlitch{0};
        std::optional<Millis> backAt;
        for (const auto& [at, e] : drawn) {
            const bool ok = e.magnitudeDb < 0.1 && e.phaseDeg < 1.0;
            wrong += !ok;
            worstDb = std::max(worstDb, e.magnitudeDb);
            if (at - start < Millis(8000)) lastBeforeGlitch = at - start;
            else if (!backAt && at - start > Millis(8200)) backAt = at - start;
        }
        std::printf("%.0f ms missed: %zu curves, %d wrong (worst %.2f dB); drawn up to %lld ms, back at %lld ms\n", ms,
                    drawn.size(), wrong, worstDb, static_cast<long long>(lastBeforeGlitch.count()),
                    static_cast<long long>(backAt.value_or(Millis(-1)).count()));
        EXPECT_EQ(wrong, 0) << "of " << drawn.size() << ", the worst " << worstDb << " dB off";
        EXPECT_GE(lastBeforeGlitch.count(), 7500) << "the curve was not there before the glitch";
        ASSERT_TRUE(backAt) << "no curve after the glitch";
        EXPECT_LE(backAt->count(), 8000 + int(ms) + backWithinMs);
        EXPECT_EQ(found, std::vector<int>{1372});
        stopAll();
        frames.clear();
    }
}

// What the sound server does over the first seconds of a stream or after an underrun: the lag moves by a few
// samples at a time, too little for the blocks' phase agreement to fall by half (a sample's slip still keeps
// about three quarters of it), and a finding may hold between two steps. Each block's own lag shows the slip in
// the block that follows it, so no curve of a wrong lag is drawn, and the right one is back soon after the last.
TEST_F(DuplexFixture, ASlipOfAFewSamplesDrawsNoWrongCurve) {
    struct Case {
        const char* name;
        std::function<long(double)> lag;
        double settledAt;  // s
        long settled;
    };
    const auto steps = [](long step, double every) {
        return [=](double t) { return t < 6.0 ? 1372L : 1372L + step * std::min(1L + long((t - 6.0) / every), 6L); };
    };
    for (const Case& c : {Case{"one sample", [](double t) { return t < 6.0 ? 1372L : 1373L; }, 6.0, 1373},
                          Case{"three samples", [](double t) { return t < 6.0 ? 1372L : 1375L; }, 6.0, 1375},
                          Case{"steps of two every 0.7 s", steps(2, 0.7), 9.5, 1384},
                          Case{"steps of 40 every 1.1 s", steps(40, 1.1), 11.5, 1612}}) {
        SCOPED_TRACE(c.name);
        service.setReferenceAlignmentSamples(0, 48000);
        build(c.lag, gatewayPinkNoise());
        std::vector<std::pair<Millis, CurveError>> drawn;
        const auto recorder = QObject::connect(&service, &AudioAnalysisService::transferFunctionFrame,
                                               [&](const TransferFunctionData& f) { drawn.emplace_back(clock.now(), curveError(f, *path)); });
        ASSERT_TRUE(duplex->startNoise(0.5));
        ASSERT_EQ(startError(), "");
        const Millis start = clock.now();
        runFor(Millis(16000));
        QObject::disconnect(recorder);
        int wrong = 0;
        std::optional<Millis> backAt;
        for (const auto& [at, e] : drawn) {
            const bool ok = e.magnitudeDb < 0.1 && e.phaseDeg < 1.0;
            if (!ok) {
                ++wrong;
                ADD_FAILURE() << "a wrong curve at " << (at - start).count() << " ms: " << e.magnitudeDb << " dB, "
                              << e.phaseDeg << " deg at " << e.worstHz << " Hz";
            }
            if (!backAt && at - start > Millis(long(c.settledAt * 1000))) backAt = at;
        }
        EXPECT_EQ(wrong, 0) << "of " << drawn.size();
        ASSERT_TRUE(backAt) << "no curve after the lag settled";
        EXPECT_LE((*backAt - start).count() - long(c.settledAt * 1000), 2500) << "the right curve back that long after (ms)";
        EXPECT_EQ(service.referenceAlignmentSamples(), c.settled);
        expectTheLastCurveIsThePaths();
        stopAll();
        frames.clear();
    }
}

// Underruns of the duplex's output add to the sound server's lag for good. A lag that grows towards the edge
// of the finder's half second, or no delay holding for three seconds while the noise plays, restarts the
// duplex, whose lag then starts afresh (here: the path's lag by time since the stream's start);
// a path whose own lag is that long from the start is left alone, and one that brings no noise back
// restarts once only.
TEST_F(DuplexFixture, ALagThatRunsAwayRestartsTheDuplexAndIsFoundAgain) {
    struct Case {
        const char* name;
        long base, later;  // lag before and after 6 s of the first stream
        int starts;        // after 16 s
        bool silent = false;
    };
    for (const Case& c : {Case{"towards the edge", 2000, 20000, 2}, Case{"a long path", 21000, 21000, 1},
                          Case{"no noise back", 2000, 2000, 2, true}}) {
        SCOPED_TRACE(c.name);
        service.setReferenceAlignmentSamples(0, 48000);
        // The first stream's lag runs away after 6 s; a restarted one keeps its base.
        build([this, c](double t) { return path->starts == 1 && t >= 6.0 ? c.later : c.base; });
        if (c.silent) path->taps = {0.0};
        ASSERT_TRUE(duplex->startNoise(0.5));
        ASSERT_EQ(startError(), "");
        runFor(Millis(16000));
        EXPECT_EQ(path->starts, c.starts);
        EXPECT_TRUE(service.isRunning());
        if (c.silent) {
            EXPECT_TRUE(frames.empty());
            stopAll();
            continue;
        }
        EXPECT_EQ(service.referenceAlignmentSamples(), c.base);
        expectTheLastCurveIsThePaths();
        stopAll();
        frames.clear();
    }
}

// The inputs cannot come before the noise that reaches them: a negative finding (on the server, a lag far past
// the finder's half second can read as a steady -1 sample) is never applied nor counts as holding, so no curve
// is drawn and the duplex restarts after three seconds of it, once, as for a path that brings no noise back.
TEST_F(DuplexFixture, ANegativeDelayNeverHolds) {
    struct Case {
        const char* name;
        long lag;
        long reading;  // what the finder reads, in samples
    };
    for (const Case& c : {Case{"a steady -1", -1, -1}, Case{"300 samples ahead", -300, -300}}) {
        SCOPED_TRACE(c.name);
        service.setReferenceAlignmentSamples(0, 48000);
        build([c](double) { return c.lag; }, gatewayPinkNoise());
        ASSERT_TRUE(duplex->startNoise(0.5));
        ASSERT_EQ(startError(), "");
        frames.clear();
        found.clear();
        runFor(Millis(2500));
        const auto& readings = service.streamingDelay().comparisonHistory().latest();
        ASSERT_TRUE(readings.count(DelayCalculationId::m5));
        const auto reading = readings.at(DelayCalculationId::m5);
        ASSERT_TRUE(reading);
        EXPECT_NEAR(*reading * 48000, double(c.reading), 0.5);
        runFor(Millis(8000));
        EXPECT_TRUE(found.empty()) << found.front();
        EXPECT_EQ(service.referenceAlignmentSamples(), 0);
        EXPECT_TRUE(frames.empty()) << frames.size() << " curves drawn";
        EXPECT_FALSE(levels.empty() || levels.back().referenceReady);
        EXPECT_EQ(path->starts, 2);
        stopAll();
    }
}

// A stream that stops delivering (after an underrun on a busy sound server) restarts once a second has passed
// without a sample, and the analyser aligns itself on it again; one that has not delivered yet is left to start.
TEST_F(DuplexFixture, AStreamThatStopsDeliveringRestartsAndIsAlignedAgain) {
    build([](double) { return 1372L; });
    path->stalled = true;
    ASSERT_TRUE(duplex->startNoise(0.5));
    path->stalled = true;
    ASSERT_EQ(startError(), "");
    runFor(Millis(3000));
    EXPECT_EQ(path->starts, 1) << "restarted before it ever delivered";
    path->stalled = false;
    runFor(Millis(5000));
    EXPECT_EQ(service.referenceAlignmentSamples(), 1372);
    path->stalled = true;
    runFor(Millis(990));
    EXPECT_EQ(path->starts, 1);
    runFor(Millis(30));
    EXPECT_EQ(path->starts, 2);
    frames.clear();
    runFor(Millis(5000));
    expectTheLastCurveIsThePaths();
    stopAll();
}

// A stream whose device thread failed as it started (PortAudio's poll of the sound server's capture, seen on a
// busy machine) delivers nothing for good: it restarts once four seconds have passed without a sample since the
// start, and the analyser aligns itself on the new one; one that still delivers nothing is not restarted again.
TEST_F(DuplexFixture, AStreamThatNeverDeliveredRestartsOnce) {
    build([](double) { return 1372L; });
    ASSERT_TRUE(duplex->startNoise(0.5));
    path->stalled = true;
    ASSERT_EQ(startError(), "");
    runFor(Millis(3900));
    EXPECT_EQ(path->starts, 1);
    runFor(Millis(200));
    EXPECT_EQ(path->starts, 2);
    runFor(Millis(5000));
    EXPECT_EQ(service.referenceAlignmentSamples(), 1372);
    expectTheLastCurveIsThePaths();
    stopAll();
    frames.clear();

    build([](double) { return 1372L; });
    path->dead = true;
    ASSERT_TRUE(duplex->startNoise(0.5));
    ASSERT_EQ(startError(), "");
    runFor(Millis(16000));
    EXPECT_EQ(path->starts, 2);
    EXPECT_TRUE(frames.empty());
    stopAll();
}

// A generator toggle: no curve while the noise is off, and once it is back every curve drawn is the path's,
// from averages and smoothing that took nothing from before it went or from its return.
TEST_F(DuplexFixture, NoCurveWhileTheNoiseIsOffAndOnlyTheRightOneAfterItsReturn) {
    build([](double) { return 1372L; }, gatewayPinkNoise());
    ASSERT_TRUE(duplex->startNoise(0.5));
    ASSERT_EQ(startError(), "");
    runFor(Millis(6000));
    ASSERT_FALSE(frames.empty());
    duplex->stopNoise();
    runFor(Millis(300));  // what the rings held when it went
    frames.clear();
    runFor(Millis(1200));
    EXPECT_TRUE(frames.empty()) << frames.size() << " curves while the noise was off";
    ASSERT_TRUE(duplex->startNoise(0.5));
    runFor(Millis(6000));
    ASSERT_FALSE(frames.empty());
    int wrong = 0;
    for (const auto& f : frames) {
        const CurveError e = curveError(f, *path);
        wrong += !(e.magnitudeDb < 0.1 && e.phaseDeg < 1.0);
    }
    EXPECT_EQ(wrong, 0) << "of " << frames.size();
    expectTheLastCurveIsThePaths();
    stopAll();
}

// A delay set by hand holds until it is set back to 0, which hands the alignment back to the analyser.
TEST_F(DuplexFixture, ADelaySetByHandHoldsUntilItIsReset) {
    build([](double) { return 960L; });
    ASSERT_TRUE(duplex->startNoise(0.5));
    ASSERT_EQ(startError(), "");
    service.setReferenceAlignmentSamples(100, 48000);
    runFor(Millis(5000));
    EXPECT_EQ(service.referenceAlignmentSamples(), 100);
    service.setReferenceAlignmentSamples(0, 48000);
    runFor(Millis(4000));
    EXPECT_EQ(service.referenceAlignmentSamples(), 960);
}

// One stream serves the generator and the analyser in either order: it starts once, is silent without the
// generator, ends only when both are done, the analyser hears nothing that was read before it came, a
// new input restarts it on that input, and a refused start leaves the analyser on the paced stream.
TEST_F(DuplexFixture, GeneratorAndAnalyserShareOneStreamInEitherOrder) {
    build([](double) { return 0L; });
    std::size_t heard = 0;
    const auto listener = [&](const float*, const float*, const float*, std::size_t n) { heard += n; };
    ASSERT_TRUE(duplex->startNoise(0.4));
    EXPECT_EQ(path->volume, 0.4);
    clock.advance(Millis(100));
    ASSERT_TRUE(duplex->startCapture(std::nullopt, listener));
    EXPECT_EQ(heard, 0u);
    clock.advance(Millis(20));
    EXPECT_EQ(heard, 20u * 48);
    duplex->stopNoise();
    EXPECT_EQ(path->volume, 0.0);
    EXPECT_TRUE(path->running);
    duplex->stopCapture();
    EXPECT_FALSE(path->running);
    EXPECT_EQ(path->starts, 1);

    ASSERT_TRUE(duplex->startCapture(std::nullopt, listener));
    EXPECT_EQ(path->volume, 0.0);
    ASSERT_TRUE(duplex->startNoise(0.3));
    EXPECT_EQ(path->volume, 0.3);
    EXPECT_EQ(path->starts, 2);
    ASSERT_TRUE(duplex->startCapture(QStringLiteral("Interface B"), listener));
    EXPECT_EQ(path->inputs, std::vector<QString>{QStringLiteral("Interface B")});
    EXPECT_EQ(path->starts, 3);
    EXPECT_EQ(path->volume, 0.3);
    duplex->stopCapture();
    EXPECT_TRUE(path->running);
    duplex->stopNoise();
    EXPECT_FALSE(path->running);

    // The generator starting the stream takes the analyser's input, so an analysis after it does not restart it.
    ASSERT_TRUE(duplex->startNoise(0.3, QStringLiteral("Interface C")));
    EXPECT_EQ(path->inputs.back(), QStringLiteral("Interface C"));
    const int starts = path->starts;
    ASSERT_TRUE(duplex->startCapture(QStringLiteral("Interface C"), listener));
    EXPECT_EQ(path->starts, starts);
    duplex->stopCapture();
    duplex->stopNoise();

    path->refuse = true;
    EXPECT_FALSE(duplex->startNoise(0.5));
    EXPECT_FALSE(duplex->isNoiseOn());
    script.working = {{48000, 2}};
    ASSERT_EQ(startError(), "");
    EXPECT_FALSE(service.capturesFromDuplex());
    EXPECT_EQ(script.attempts.size(), 1u);
}

// ---- exclusive capture ----

namespace {
class FakeExclusiveDevice : public ExclusiveCaptureDevice {
public:
    std::vector<int> triedRates;
    std::set<int> workingRates;
    QByteArray nextRead;
    int dropped = 0;
    bool setInputDevice(const QString&) override { return true; }
    int startExclusiveCapture(int rate) override {
        triedRates.push_back(rate);
        return workingRates.count(rate) ? 0 : -1;
    }
    QByteArray readCapturePcm16() override { return std::exchange(nextRead, {}); }
    int captureDroppedBlocks() override { return dropped; }
    void stopCapture() override {}
    std::optional<InputFormats> selectedInputFormats() override { return InputFormats{{}, InputFormat{2, 44100}}; }
};
}  // namespace

TEST_F(ServiceFixture, ExclusiveCaptureIsTriedFirstAndAGapStopsTheAnalysisWithItsReason) {
    auto device = std::make_shared<FakeExclusiveDevice>();
    device->workingRates = {48000};
    auto capture = std::make_shared<WindowsExclusiveCapture>(device, clock);
    service.setExclusiveCapture(capture);
    service.setPreferredInterfaceSampleRate(44100);
    service.setFftSize(2048);
    service.setReferenceEnabled(true);
    ASSERT_EQ(startError(), "");
    EXPECT_EQ(device->triedRates, (std::vector<int>{44100, 48000}));
    EXPECT_EQ(service.captureFormat(), (CaptureFormat{2, true, 48000}));
    EXPECT_TRUE(script.attempts.empty());

    const auto x = qt::whiteNoise(4096, 9);
    device->nextRead = stereoPcm16(x, x);
    clock.advance(Millis(10));
    EXPECT_EQ(frames.size(), 3u);

    QSignalSpy stopped(&service, &AudioAnalysisService::analysisStopped);
    device->dropped = 1;
    clock.advance(Millis(10));
    pump();
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_EQ(stopped.at(0).at(0).toString(), WindowsExclusiveCapture::kGapError);
    EXPECT_FALSE(service.isRunning());
    EXPECT_FALSE(capture->isCapturing());
    EXPECT_EQ(levels.back().measurementRms, 0.0);

    // With the internal reference only 48000 Hz is asked of the interface; when it fails the recorder
    // takes over and the shared format is noted.
    device->triedRates.clear();
    device->workingRates.clear();
    device->dropped = 0;
    script.working = {{48000, 2}};
    service.setReferenceSource(AudioReferenceSource::serviceStream);
    ASSERT_EQ(startError(), "");
    EXPECT_EQ(device->triedRates, (std::vector<int>{48000}));
    EXPECT_EQ(service.captureFormat(), (CaptureFormat{2, false, 44100}));
}

TEST_F(ServiceFixture, InternalReferenceChunksFeedTheTransferFunction) {
    script.working = {{48000, 2}};
    service.setFftSize(2048);
    service.setReferenceEnabled(true);
    service.setReferenceSource(AudioReferenceSource::serviceStream);
    ASSERT_EQ(startError(), "");
    const auto x = qt::whiteNoise(4096, 12);
    const std::vector<double> silence(x.size(), 0.0);
    script.pushStereo(x, silence);  // no reference yet: levels only
    pump();
    EXPECT_EQ(levels.size(), 3u);
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(levels.back().referenceReady);
    // The reference stream's left channel; the measurement then follows it sample for sample.
    service.handleReferenceChunk(stereoPcm16(x, silence));
    const std::vector<double> next(x.begin(), x.begin() + 1024);
    service.handleReferenceChunk(stereoPcm16(next, std::vector<double>(1024, 0.0)));
    script.pushStereo(x, silence);
    pump();
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(levels.back().referenceReady);
    EXPECT_EQ(service.processor().serviceReferenceBuffered(), 5120u);
}
