// The built library against the private PulseAudio server of test.sh, reached through ALSA's "default"
// and "pulse" devices and the server's own sources. Loaded by file name, as the application loads it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

// The library's functions as pointers, filled in by name. The signatures are written out by hand,
// and the cast from dlsym's void pointer lets the compiler check nothing, so a change to an
// export's parameters has to be repeated here.
struct LoadedGateway {
    int (*init)();
    int (*uninit)();
    int (*inputDevices)(char*, int);
    int (*outputDevices)(char*, int);
    int (*defaultInput)(char*, int);
    int (*defaultOutput)(char*, int);
    int (*setInput)(const char*);
    int (*inputFormat)(char*, int);
    int (*captureStart)(int, int);
    int (*captureRead)(std::int16_t*, int);
    int (*captureStop)();
    int (*duplexStart)(int, int);
    int (*duplexInput)(float*, int);
    int (*duplexInputRight)(float*, int);
    int (*duplexReference)(float*, int);
    int (*duplexStop)();
    int (*playbackStart)(const std::int16_t*, int, int, int);
    int (*playbackVolume)(float);
    int (*playbackStop)();
};

// Loaded once for the process, as the application keeps it.
const LoadedGateway* loadGateway()
{
    // RTLD_NOW resolves the library's undefined functions at load time, so a missing one fails
    // here and not in the middle of a test. RTLD_LOCAL keeps its symbols out of the lookup for
    // libraries loaded later. The handle is never closed, so the pointers stay valid until the
    // process ends.
    static void* handle = dlopen(PCM_GATEWAY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    static bool complete = true;
    // Casts the address to the type of the slot it fills. One name that isn't found turns complete
    // false for good, and loadGateway then returns null, so no test runs with a partly filled
    // table.
    auto bind = [](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        complete = complete && slot;
    };
    // Being the initialiser of a static, this runs on the first successful load only; later calls
    // return the same table.
    static LoadedGateway g = [&] {
        LoadedGateway l{};
        bind(l.init, "ad_init");
        bind(l.uninit, "ad_uninit");
        bind(l.inputDevices, "ad_get_input_devices");
        bind(l.outputDevices, "ad_get_output_devices");
        bind(l.defaultInput, "ad_get_default_input");
        bind(l.defaultOutput, "ad_get_default_output");
        bind(l.setInput, "ad_set_input_device");
        bind(l.inputFormat, "ad_get_input_format");
        bind(l.captureStart, "ad_capture_start_exclusive");
        bind(l.captureRead, "ad_capture_read_pcm16");
        bind(l.captureStop, "ad_capture_stop");
        bind(l.duplexStart, "ad_duplex_start");
        bind(l.duplexInput, "ad_duplex_read_input");
        bind(l.duplexInputRight, "ad_duplex_read_input_right");
        bind(l.duplexReference, "ad_duplex_read_reference");
        bind(l.duplexStop, "ad_duplex_stop");
        bind(l.playbackStart, "ad_playback_start_pcm16_stereo");
        bind(l.playbackVolume, "ad_playback_set_volume");
        bind(l.playbackStop, "ad_playback_stop");
        return l;
    }();
    return complete ? &g : nullptr;
}

// Polls every 10 ms, as the application does, until done() or the time is up (the server's capture
// path takes a second or two to start delivering).
bool pollFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10))
{
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last try, so a condition that came true during the final sleep still counts.
    return done();
}

class GatewayRealDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pulse = std::getenv("QUORVALEN_PULSE");
        // Without the server the test is skipped before the library is even loaded.
        if (!pulse || std::string(pulse) != "1")
            GTEST_SKIP() << "needs the private PulseAudio server that ./test.sh starts (QUORVALEN_PULSE=1)";
        gw = loadGateway();
        ASSERT_NE(gw, nullptr) << dlerror();
        ASSERT_EQ(gw->init(), 0);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown after a skipped or failed SetUp too; gw is still null then,
        // and there is nothing to undo.
        if (gw) {
            // The library stays loaded between tests, so the selected input is cleared for the
            // next one.
            gw->setInput(nullptr);
            EXPECT_EQ(gw->uninit(), 0);
        }
    }

    // Calls one of the two listing functions and parses its text. The buffer starts as zeros, so a
    // call that writes nothing leaves an empty text, and the parser's exception then fails the
    // test.
    nlohmann::json list(int (*export_)(char*, int))
    {
        std::vector<char> buf(8192);
        EXPECT_EQ(export_(buf.data(), static_cast<int>(buf.size())), 0);
        return nlohmann::json::parse(buf.data());
    }

    // Reads the capture for a while; returns the largest absolute sample of the frames read.
    int captureFrames(int wanted, int* peak = nullptr)
    {
        // Returns the number of frames read, which can exceed wanted, as one read takes up to
        // 9600. The largest absolute sample goes out through peak, which is only ever raised, so
        // the caller has to start it at 0.
        std::vector<std::int16_t> buf(9600 * 2);
        int total = 0;
        pollFor([&] {
            const int got = gw->captureRead(buf.data(), 9600);
            if (peak) {
                // Frames are stereo, so got frames are got * 2 samples. Widening to int first lets
                // the absolute value of -32768 fit.
                for (int i = 0; i < got * 2; ++i)
                    *peak = std::max(*peak, std::abs(static_cast<int>(buf[i])));
            }
            total += got;
            return total >= wanted;
        });
        return total;
    }

    const LoadedGateway* gw = nullptr;
    // What a started playback reads; a member, so it outlives TearDown's uninit, which stops the playback
    // however the test ended.
    std::vector<std::int16_t> playing;
};

TEST_F(GatewayRealDevice, ListsParseAsJsonAndNameTheServersDevices)
{
    for (auto export_ : {gw->inputDevices, gw->outputDevices}) {
        const nlohmann::json devices = list(export_);
        ASSERT_TRUE(devices.is_array());
        ASSERT_FALSE(devices.empty());
        std::vector<std::string> names;
        for (const auto& d : devices) {
            EXPECT_EQ(d["id"], d["name"]);
            EXPECT_EQ(d["manufacturer"], "Unknown");
            EXPECT_EQ(d["channelCount"], 2);
            EXPECT_TRUE(d["isDefault"].is_boolean());
            names.push_back(d["name"]);
        }
        // Either name is enough, because the two counts are added before the comparison.
        EXPECT_TRUE(std::count(names.begin(), names.end(), "default") + std::count(names.begin(), names.end(), "pulse") > 0)
            << devices.dump();
    }
    char name[256];
    ASSERT_EQ(gw->defaultInput(name, sizeof name), 0);
    EXPECT_STRNE(name, "");
    ASSERT_EQ(gw->defaultOutput(name, sizeof name), 0);
    EXPECT_STRNE(name, "");

    char format[512];
    ASSERT_EQ(gw->inputFormat(format, sizeof format), 0);
    const nlohmann::json parsed = nlohmann::json::parse(format);
    ASSERT_TRUE(parsed["shared"].is_object()) << format;
    EXPECT_GT(parsed["shared"]["sampleRate"].get<int>(), 0);
}

TEST_F(GatewayRealDevice, ExclusiveCaptureOfTheSelectedDeviceDeliversFrames)
{
    gw->setInput("default");
    ASSERT_EQ(gw->captureStart(48000, 2), 0);
    // 4800 frames are 100 ms at 48 kHz.
    EXPECT_GE(captureFrames(4800), 4800);
    EXPECT_EQ(gw->captureStop(), 0);
    std::int16_t buf[64];
    EXPECT_EQ(gw->captureRead(buf, 32), 0);

    // The test expects the error from the calls that use the selection: -5 from the capture start
    // and -1 from the format query.
    gw->setInput("no such device");
    EXPECT_EQ(gw->captureStart(48000, 2), -5);
    // The sample buffer is reused as text space; sizeof gives its 128 bytes, not its 64 elements.
    EXPECT_EQ(gw->inputFormat(reinterpret_cast<char*>(buf), sizeof buf), -1);
}

// The server's sources are listed under the names the desktop (and so the recorder) shows, and open only at
// their own format: anything else would be converted by the server.
TEST_F(GatewayRealDevice, ASourceOpensByItsDescriptionAndOnlyAtItsOwnFormat)
{
    const nlohmann::json inputs = list(gw->inputDevices);
    const bool listed = std::any_of(inputs.begin(), inputs.end(), [](const nlohmann::json& d) { return d["name"] == "Quorvalen_Input"; });
    ASSERT_TRUE(listed) << inputs.dump();

    gw->setInput("Quorvalen_Input");
    char format[512];
    ASSERT_EQ(gw->inputFormat(format, sizeof format), 0);
    const nlohmann::json parsed = nlohmann::json::parse(format);
    EXPECT_EQ(parsed["shared"], (nlohmann::json{{"sampleRate", 48000}, {"channels", 2}})) << format;
    EXPECT_EQ(parsed["exclusive"], (nlohmann::json{{"sampleRate", 48000}, {"channels", 2}})) << format;

    struct Refused {
        int rate;
        int channels;
    };
    std::int16_t buf[64];
    // Two requests differ from the source's 48000 Hz stereo in rate and one in channel count, so
    // each property is shown to be enough for a refusal.
    for (const Refused& request : {Refused{44100, 2}, Refused{96000, 2}, Refused{48000, 1}}) {
        EXPECT_EQ(gw->captureStart(request.rate, request.channels), -3) << request.rate << " Hz, " << request.channels;
        EXPECT_EQ(gw->captureRead(buf, 32), 0) << "no capture runs after the refusal";
    }

    ASSERT_EQ(gw->captureStart(48000, 2), 0);
    int peak = 0;
    EXPECT_GE(captureFrames(4800, &peak), 4800);
    EXPECT_EQ(gw->captureStop(), 0);
}

// Threads of this process running above its others (a negative nice value).
int raisedThreads()
{
    int count = 0;
    std::error_code error;
    // Each entry is named after a thread id. On Linux nice values belong to threads, and
    // getpriority accepts such an id with PRIO_PROCESS.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        // -1 is a valid nice value as well as the error result, so only errno tells them apart,
        // and it has to be cleared before the call. A thread that ended after it was listed sets
        // errno and isn't counted.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(entry.path().filename().string())));
        count += errno == 0 && nice < 0;
    }
    return count;
}

// Whether this process may raise a thread at all.
bool raisingAllowed()
{
    bool allowed = false;
    // Tried on a short-lived thread, since the new nice value sticks to the thread that gets it;
    // the test's own thread keeps its priority. The join makes the result ready before it is
    // returned.
    std::thread([&] { allowed = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -1) == 0; }).join();
    return allowed;
}

// The generator's playback and the duplex run their device threads raised where the system allows it: a busy
// machine then leaves fewer gaps in the noise.
TEST_F(GatewayRealDevice, ThePlaybackAndTheDuplexRunTheirDeviceThreadsRaised)
{
    if (!raisingAllowed())
        GTEST_SKIP() << "this process may not raise a thread";
    // Counted against what ran raised before each start (the gateway's own set-up may have left a thread).
    const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // 100 ms of silence, as only the thread matters here. It goes into the member because the
    // playback reads this memory for as long as it runs.
    playing.assign(4800 * 2, 0);
    int before = raisedThreads();
    ASSERT_EQ(gw->playbackStart(playing.data(), 4800, 48000, 1024), 0);
    EXPECT_GT(raisedThreads(), before) << "the playback's";
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), own) << "the calling thread keeps its own";
    EXPECT_EQ(gw->playbackStop(), 0);
    // Counted again after the stop, so that the playback's thread can't be taken for the duplex's.
    before = raisedThreads();
    ASSERT_EQ(gw->duplexStart(48000, 0), 0);
    EXPECT_GT(raisedThreads(), before) << "the duplex's";
    EXPECT_EQ(gw->duplexStop(), 0);
}

TEST_F(GatewayRealDevice, DuplexStreamFillsAllThreeRings)
{
    ASSERT_EQ(gw->duplexStart(48000, 0), 0);
    // One scratch buffer serves all three rings, since only the number of input samples matters;
    // the reference is scanned before the next read overwrites it.
    std::vector<float> buf(96000);
    int left = 0, right = 0, reference = 0;
    float loudest = 0;
    // All three rings are read on every poll, and the wait ends once each has given 4800 samples,
    // 100 ms at 48 kHz.
    pollFor([&] {
        left += gw->duplexInput(buf.data(), static_cast<int>(buf.size()));
        right += gw->duplexInputRight(buf.data(), static_cast<int>(buf.size()));
        const int got = gw->duplexReference(buf.data(), static_cast<int>(buf.size()));
        for (int i = 0; i < got; ++i)
            loudest = std::max(loudest, std::fabs(buf[i]));
        reference += got;
        return left >= 4800 && right >= 4800 && reference >= 4800;
    });
    EXPECT_GE(left, 4800);
    EXPECT_GE(right, 4800);
    EXPECT_GE(reference, 4800);
    // Counts alone would also be met by silence, so at least one reference sample has to rise
    // above 1% of full scale.
    EXPECT_GT(loudest, 0.01f) << "the reference holds the noise that was sent";
    EXPECT_EQ(gw->duplexStop(), 0);
}

TEST_F(GatewayRealDevice, LoopedPlaybackIsHeardOnTheSinkMonitorAndStops)
{
    // 1 kHz at half scale; the default source is the monitor of the default sink.
    playing.assign(4800 * 2, 0);
    // A period of 48 frames at 48000 Hz is 1 kHz, and 4800 frames hold exactly 100 periods, so the
    // loop joins without a jump. The peak of 16000 is about half of 32767.
    for (int i = 0; i < 4800; ++i) {
        const auto v = static_cast<std::int16_t>(16000 * std::sin(2 * std::numbers::pi * i / 48.0));
        playing[2 * i] = v;
        playing[2 * i + 1] = v;
    }
    // Full gain keeps the tone's peak at 16000, well above the 4000 looked for below; the default
    // 0.5 would halve it.
    gw->playbackVolume(1.0f);
    ASSERT_EQ(gw->playbackStart(playing.data(), 4800, 48000, 1024), 0);
    ASSERT_EQ(gw->captureStart(48000, 2), 0);
    std::vector<std::int16_t> buf(9600 * 2);
    EXPECT_TRUE(pollFor([&] {
        const int got = gw->captureRead(buf.data(), 9600);
        // Only the frames just read are searched; the rest of the buffer may hold samples from an
        // earlier poll.
        return std::any_of(buf.begin(), buf.begin() + got * 2, [](std::int16_t s) { return std::abs(s) > 4000; });
    })) << "the tone reaches the sink";

    EXPECT_EQ(gw->playbackStop(), 0);
    int silentFrames = 0;
    EXPECT_TRUE(pollFor([&] {
        const int got = gw->captureRead(buf.data(), 9600);
        // The run of quiet samples carries over from one read to the next, and any sample of 50 or
        // more sets it back to 0, so tone still buffered after the stop only delays the result. It
        // counts samples, two to a frame: 2 * 4800 of them are 4800 frames, or 100 ms.
        for (int i = 0; i < got * 2; ++i)
            silentFrames = std::abs(buf[i]) < 50 ? silentFrames + 1 : 0;
        return silentFrames >= 2 * 4800;
    })) << "the sink falls silent for 100 ms after the stop";
    // Back to the default gain, because the same loaded library serves the tests that follow.
    gw->playbackVolume(0.5f);
}

TEST_F(GatewayRealDevice, UninitReleasesEverythingAndALaterCallInitialisesAgain)
{
    playing.assign(1024 * 2, 0);
    ASSERT_EQ(gw->captureStart(48000, 2), 0);
    ASSERT_EQ(gw->duplexStart(48000, 256), 0);
    ASSERT_EQ(gw->playbackStart(playing.data(), 1024, 48000, 1024), 0);
    EXPECT_EQ(gw->uninit(), 0);
    std::int16_t samples[64];
    float floats[64];
    // After uninit a read returns 0, the same as when no samples are waiting, and not an error
    // code.
    EXPECT_EQ(gw->captureRead(samples, 32), 0);
    EXPECT_EQ(gw->duplexReference(floats, 64), 0);

    // No init call comes before this: the listing sets the context up again by itself.
    EXPECT_FALSE(list(gw->outputDevices).empty());
    ASSERT_EQ(gw->captureStart(48000, 2), 0);
    EXPECT_GE(captureFrames(2400), 2400);
    ASSERT_EQ(gw->playbackStart(playing.data(), 1024, 48000, 1024), 0) << "the playback slot was free again";
}

} // namespace
