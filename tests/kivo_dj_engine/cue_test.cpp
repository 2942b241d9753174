// The headphone cue: the cue mix rendered offline and put on its channels (split over one stereo
// device, or its own pair of a device with four channels or more), the output's kind from the sound
// server's sink, and the cue pair of a four-channel sink heard through the private PulseAudio server.

#include <gtest/gtest.h>

#include <fstream>

#include "audio_output.h"
#include "output_device.h"
#include "pulse_rig.h"

namespace kivo_engine_test {
namespace {

using kivo_engine::AudioOutput;
using kivo_engine::OutputDevice;
using kivo_engine::OutputRouting;

constexpr double kMasterGain = 0.64;  // the initial master fader, 0.8 squared

// Deck A (440 Hz) alone on the master; deck B (1 kHz) playing with its volume down and cued.
void cueDeckB(EngineRig& rig, double seconds) {
    rig.load(0, rig.tone({{440, 0.2}}, seconds, "a.wav"));
    rig.load(1, rig.tone({{1000, 0.2}}, seconds, "b.wav"));
    rig.command(KDJ_CROSSFADER, -1, 0, 0);
    rig.command(KDJ_VOLUME, 1, 0, 0);
    rig.command(KDJ_CUE, 1, 1);
    rig.command(KDJ_CUE_MIX, -1, 0, 0);
    rig.command(KDJ_PLAY, 0);
    rig.command(KDJ_PLAY, 1);
}

TEST(EngineCue, TheCuePairCarriesOnlyTheCuedDeck) {
    EngineRig rig;
    cueDeckB(rig, 2);
    const int frames = kRate;
    std::vector<float> master(2 * frames), cue(2 * frames);
    ASSERT_EQ(rig.engine->render(master.data(), cue.data(), frames), 0);
    // From 0.1 s on: past the play ramps and the filters' settling.
    const std::size_t from = kRate / 10, to = frames;

    struct Case {
        const char* name;
        OutputRouting routing;
        int channels;
        int masterLeft, masterRight, cueLeft, cueRight;  // device channels, -1 for none
        double masterAmplitude, cueAmplitude;            // split carries the mono sum of each pair
    };
    const Case cases[] = {
        {"multi, master 1-2, cue 3-4", {2, 0, 0, 1}, 4, 0, 1, 2, 3, 0.2 * kMasterGain, 0.2},
        {"multi, cue 1-2, master 5-6", {2, 0, 2, 0}, 6, 4, 5, 0, 1, 0.2 * kMasterGain, 0.2},
        {"split, master left", {1, 0, 0, 1}, 2, 0, -1, 1, -1, 0.2 * kMasterGain, 0.2},
        {"split, master right", {1, 1, 0, 1}, 2, 1, -1, 0, -1, 0.2 * kMasterGain, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out(std::size_t(c.channels) * frames);
        AudioOutput::route(c.routing, master.data(), cue.data(), out.data(), c.channels, frames);
        for (int channel : {c.cueLeft, c.cueRight}) {
            if (channel < 0) continue;
            EXPECT_NEAR(toneDb(out, from, to, 1000, c.channels, channel), 20 * std::log10(c.cueAmplitude), 0.05);
            EXPECT_LT(toneDb(out, from, to, 440, c.channels, channel), -100) << "nothing of the master";
        }
        for (int channel : {c.masterLeft, c.masterRight}) {
            if (channel < 0) continue;
            EXPECT_NEAR(toneDb(out, from, to, 440, c.channels, channel), 20 * std::log10(c.masterAmplitude), 0.05);
            EXPECT_LT(toneDb(out, from, to, 1000, c.channels, channel), -100) << "the cued deck is off the master";
        }
        // Every other channel stays silent.
        for (int channel = 0; channel < c.channels; ++channel) {
            if (channel == c.cueLeft || channel == c.cueRight || channel == c.masterLeft || channel == c.masterRight)
                continue;
            double peak = 0;
            for (int i = 0; i < frames; ++i) peak = std::max(peak, double(std::abs(out[std::size_t(c.channels) * i + channel])));
            EXPECT_EQ(peak, 0) << "channel " << channel;
        }
    }
}

TEST(EngineCue, TheCueMixBlendsTheCuedDeckWithTheMasterAndCueOffLeavesOnlyTheMaster) {
    struct Case {
        double mix;
        bool cueOn;
        double cuedDb, masterDb;
    };
    const Case cases[] = {
        {0, true, 20 * std::log10(0.2), -400},
        {0.5, true, 20 * std::log10(0.1), 20 * std::log10(0.1 * kMasterGain)},
        {1, true, -400, 20 * std::log10(0.2 * kMasterGain)},
        {0, false, -400, -400},
        {0.5, false, -400, 20 * std::log10(0.1 * kMasterGain)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mix " << c.mix << (c.cueOn ? " cue on" : " cue off"));
        EngineRig rig;
        cueDeckB(rig, 1);
        rig.command(KDJ_CUE_MIX, -1, 0, c.mix);
        rig.command(KDJ_CUE, 1, c.cueOn ? 1 : 0);
        std::vector<float> master(2 * kRate / 2), cue(2 * kRate / 2);
        rig.engine->render(master.data(), cue.data(), kRate / 2);
        const std::size_t from = kRate / 10, to = kRate / 2;
        const auto near = [](double measured, double expected) {
            if (expected < -300) EXPECT_LT(measured, -100);
            else EXPECT_NEAR(measured, expected, 0.05);
        };
        near(toneDb(cue, from, to, 1000), c.cuedDb);
        near(toneDb(cue, from, to, 440), c.masterDb);
    }
}

TEST(EngineCue, TheOutputKindFollowsTheSinksBusFormFactorAndPort) {
    struct Case {
        const char* bus;
        const char* formFactor;
        const char* port;
        OutputDevice::Kind kind;
    };
    const Case cases[] = {
        {"usb", "", "analog-output", OutputDevice::usbInterface},
        {"USB", "headphone", "", OutputDevice::usbInterface},
        {"bluetooth", "headset", "headset-output", OutputDevice::bluetoothMusic},
        {"pci", "", "analog-output-headphones", OutputDevice::cable},
        {"pci", "headphone", "", OutputDevice::cable},
        {"pci", "internal", "analog-output-speaker", OutputDevice::other},
        {"", "", "", OutputDevice::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kivo_engine::outputKindOf(c.bus, c.formFactor, c.port), c.kind) << c.bus << "/" << c.formFactor << "/" << c.port;
}

// A four-channel sink that says it sits on USB, made the default for the test and taken away after. Its
// channels are ALSA's four (front and rear pairs), as the pulse plug-in names the stream's; the server's
// default map for four channels has a centre and would mix the pairs into each other.
class QuadSink {
public:
    QuadSink() {
        module_ = shell("pactl load-module module-null-sink sink_name=quorvalen_quad rate=48000 channels=4 norewinds=1 "
                        "channel_map=front-left,front-right,rear-left,rear-right "
                        "'sink_properties=\"device.bus=usb device.description=Quorvalen_Quad\"'");
        shell("pactl set-default-sink quorvalen_quad");
    }
    ~QuadSink() {
        if (!module_.empty()) shell("pactl unload-module " + module_.substr(0, module_.find('\n')));
        restoreNullSink();
    }
    bool made() const { return !module_.empty(); }
    // Records the sink's monitor, four channels of float samples: that many seconds from when parec delivers (its
    // start on a busy machine can take a good part of a second), ten seconds at most.
    std::vector<float> record(double seconds) const {
        const std::string file = folder_.file("quad.raw");
        const long wanted = long(seconds * 48000) * 4 * 4;
        shell("timeout 10 parec -d quorvalen_quad.monitor --channels=4 "
              "--channel-map=front-left,front-right,rear-left,rear-right --rate=48000 --format=float32le --raw | head -c " +
              std::to_string(wanted) + " > " + file);
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<float> samples(bytes.size() / 4);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
        return samples;
    }

private:
    std::string module_;
    TempFolder folder_;
};

TEST(PulseEngineCue, AFourChannelUsbSinkCarriesTheMasterAndTheCueOnTheirOwnPairs) {
    SKIP_WITHOUT_PULSE();
    QuadSink sink;
    ASSERT_TRUE(sink.made());
    EngineRig rig;
    cueDeckB(rig, 20);
    rig.command(KDJ_START_OUTPUT);
    KdjSnapshot s = rig.snapshot();
    ASSERT_EQ(s.outputOpen, 1);
    EXPECT_EQ(s.outputKind, int(OutputDevice::usbInterface));
    EXPECT_EQ(s.outputChannels, 4);
    EXPECT_STREQ(s.outputName, "Quorvalen_Quad");
    EXPECT_EQ(s.deviceChannels, 2) << "stereo until the map says otherwise";

    // An armed transition stops when the map changes what plays where.
    ASSERT_EQ(rig.command(KDJ_ARM_TRANSITION, 1), 0);
    const KdjOutputMapUpdate same{2, 0, 1, 1};
    EXPECT_EQ(rig.engine->setOutputMap(same), 2) << "the same pair twice";
    EXPECT_EQ(rig.snapshot().transitionState, 0) << "a refused map changes nothing";
    const KdjOutputMapUpdate tooWide{2, 0, 1, 5};
    EXPECT_EQ(rig.engine->setOutputMap(tooWide), 1) << "channels 5 and 6 are not there";
    const KdjOutputMapUpdate multi{2, 0, 1, 3};
    ASSERT_EQ(rig.engine->setOutputMap(multi), 0);
    s = rig.snapshot();
    EXPECT_EQ(s.deviceChannels, 4);
    EXPECT_EQ(s.outputOpen, 1);
    EXPECT_EQ(s.transitionState, 2);
    EXPECT_EQ(s.transitionAbortReason, 3) << "outputChanged";

    sleepMs(300);
    const std::vector<float> heard = sink.record(2.5);
    rig.command(KDJ_STOP_OUTPUT);
    ASSERT_GT(heard.size() / 4, std::size_t(kRate));
    const auto level = [&](int channel, double frequency) {
        return medianOfBlocks(
            heard, [&](std::size_t from, std::size_t to) { return toneDb(heard, from, to, frequency, 4, channel); }, 4);
    };
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        EXPECT_NEAR(level(channel, 440), 20 * std::log10(0.2 * kMasterGain), 0.5);
        EXPECT_LT(level(channel, 1000), -70);
    }
    for (int channel : {2, 3}) {
        SCOPED_TRACE(channel);
        EXPECT_NEAR(level(channel, 1000), 20 * std::log10(0.2), 0.5);
        EXPECT_LT(level(channel, 440), -70);
    }
}

}  // namespace
}  // namespace kivo_engine_test
