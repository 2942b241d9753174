/*
 * Checks how AudioDevicesFfiService turns its calls into the gateway's native exports, and turns
 * their codes and JSON back into Qt values. FakeGateway takes the place of the library: a test
 * sets its fields to script results, calls the service, then reads back what the fake recorded.
 * initializedService() hands over a service that is ready for use, while service() leaves
 * initialize() to the test. The static parsers are tested on plain text without a gateway. Where
 * the library or an export is missing, some operations answer with a neutral value and others
 * throw, and callers depend on which of the two they get.
 */
#include <gtest/gtest.h>

#include "fake_gateway.h"
#include "ffi/audio_devices_ffi_service.h"
#include "support/log_capture.h"

using namespace quorvalen;
using quorvalen::testing::FakeGateway;

// The bindings are opened by the factory inside initialize(), so a missing folder surfaces there
// as GatewayLibraryError and not in the constructor. After that the service must stay usable in
// its uninitialised state: lists are empty, optionals are unset and setters return false, so
// callers need no check of their own.
TEST(AudioDevicesFfiService, MissingLibraryFailsInitializeAndEveryOperationIsNeutral) {
    AudioDevicesFfiService service([]() -> std::unique_ptr<AudioDevicesBindings> {
        return AudioDevicesBindings::openFrom("/nonexistent-folder");
    });
    EXPECT_THROW(service.initialize(), GatewayLibraryError);
    EXPECT_FALSE(service.isInitialized());
    EXPECT_TRUE(service.getInputDevices().isEmpty());
    EXPECT_TRUE(service.getOutputDevices().isEmpty());
    EXPECT_FALSE(service.getDefaultInputDevice());
    EXPECT_FALSE(service.setInputDevice("x"));
    // The code for an uninitialised service differs by operation: -4 for a capture start, but -1
    // for a playback start below.
    EXPECT_EQ(service.startExclusiveCapture(48000), -4);
    EXPECT_TRUE(service.readCapturePcm16().isEmpty());
    EXPECT_EQ(service.captureDroppedBlocks(), 0);
    EXPECT_FALSE(service.selectedInputFormats());
    EXPECT_EQ(service.startPcm16StereoPlayback(1, nullptr), -1);
    // Without a library nothing can be playing, so the stop counts as done. An initialised service
    // whose stop export is missing returns false instead, because there the stop could not be
    // carried out.
    EXPECT_TRUE(service.stopPcmPlayback());
    EXPECT_FALSE(service.setPcmPlaybackVolume(0.5));
    service.dispose();
}

TEST(AudioDevicesFfiService, InitFailureCarriesTheCode) {
    FakeGateway gateway;
    gateway.initResult = -1;
    auto service = gateway.service();
    try {
        service->initialize();
        // FAIL() returns from the test, so the handler below runs only for an exception that
        // initialize() itself threw.
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Failed to initialize audio devices context: -1");
    }
    EXPECT_FALSE(service->isInitialized());
}

// Pins the fallbacks of parseDeviceList. A missing id takes the name, so {"name":"B"} becomes id
// "B"; with neither present the id is empty and the name is "Unknown Device". Null counts as
// absent, but a value of the wrong type, such as "isDefault":"yes", drops the entry. Text that is
// no complete JSON array gives an empty list and no exception. The second argument ends up as the
// third field of every AudioDevice and marks the list as inputs.
TEST(AudioDevicesFfiService, ParsesDeviceLists) {
    struct Case {
        const char* json;
        QList<AudioDevice> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"[]", {}},
        {R"([{"id":"A","name":"A","manufacturer":"Unknown","channelCount":2,"isDefault":true},{"name":"B"}])",
         {{"A", "A", true, true}, {"B", "B", true, false}}},
        {R"([{"id":null,"name":null,"isDefault":null}])", {{"", "Unknown Device", true, false}}},
        {R"([{}])", {{"", "Unknown Device", true, false}}},
        // A bad entry costs only that entry.
        {R"([{"id":"A","name":"A"},{"name":5}])", {{"A", "A", true, false}}},
        {R"([{"id":"A","isDefault":"yes"},1,{"name":"B"}])", {{"B", "B", true, false}}},
        // Bytes that are not UTF-8 read as U+FFFD.
        {"[{\"id\":\"Micr\xf3" "fono\",\"name\":\"Micr\xf3" "fono\"},{\"name\":\"B\"}]",
         {{"Micr\uFFFD" "fono", "Micr\uFFFD" "fono", true, false}, {"B", "B", true, false}}},
        {R"({"id":"A"})", {}},
        {R"([1])", {}},
        {R"([{"id":"A")", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(AudioDevicesFfiService::parseDeviceList(c.json, true), c.expected) << c.json;
    // The 10000 nested arrays are balanced and a valid device follows them, yet the result is
    // empty: excessive depth fails the whole document, unlike a bad entry, which costs only
    // itself.
    const std::string deep = "[" + std::string(10000, '[') + std::string(10000, ']') + ",{\"name\":\"B\"}]";
    EXPECT_TRUE(AudioDevicesFfiService::parseDeviceList(deep, true).isEmpty());
}

// Unlike parseDeviceList, parseInputFormats throws on bad values. 1e300 is a valid JSON number but
// fits no int, -2147483649 is one below the smallest 32-bit value, and "48000" is a string, which
// is not converted. An explicit null is accepted and leaves that format unset.
TEST(AudioDevicesFfiService, InputFormatsOutsideTheIntegerRangeAreTypeErrors) {
    const auto formats = AudioDevicesFfiService::parseInputFormats(
        R"({"shared":{"sampleRate":48000,"channels":2},"exclusive":null})");
    ASSERT_TRUE(formats.shared);
    EXPECT_EQ(formats.shared->sampleRate, 48000);
    EXPECT_FALSE(formats.exclusive);
    for (const char* text : {R"({"shared":{"sampleRate":1e300,"channels":2}})",
                             R"({"shared":{"sampleRate":48000,"channels":-2147483649}})",
                             R"({"exclusive":{"sampleRate":"48000","channels":2}})"})
        EXPECT_THROW(AudioDevicesFfiService::parseInputFormats(text), std::exception) << text;
}

TEST(AudioDevicesFfiService, ListsDefaultsAndSelectionsThroughTheGateway) {
    FakeGateway gateway;
    // The JSON escapes the quotes inside the device name, so the parsed id and name must hold
    // plain quotes, equal to what the default-device call returns.
    gateway.outputJson = R"([{"id":"Speakers \"Main\"","name":"Speakers \"Main\"","isDefault":true}])";
    gateway.defaultOutput = "Speakers \"Main\"";
    auto service = gateway.initializedService();
    ASSERT_TRUE(service->isInitialized());
    const auto outputs = service->getOutputDevices();
    ASSERT_EQ(outputs.size(), 1);
    EXPECT_EQ(outputs[0], (AudioDevice{"Speakers \"Main\"", "Speakers \"Main\"", false, true}));
    EXPECT_EQ(service->getDefaultOutputDevice(), QString("Speakers \"Main\""));
    EXPECT_FALSE(service->getDefaultInputDevice());  // empty name
    EXPECT_TRUE(service->setInputDevice("Micrófono"));
    // Names cross to the gateway as UTF-8, so ó arrives as the two bytes C3 B3. The literal is
    // split because the f after \xB3 is itself a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(gateway.inputSelections.back(), "Micr\xC3\xB3" "fono");
    // A negative code from the gateway becomes false for a selection and an empty list for an
    // enumeration; neither throws.
    gateway.setDeviceResult = -1;
    EXPECT_FALSE(service->setOutputDevice("X"));
    gateway.listResult = -1;
    EXPECT_TRUE(service->getInputDevices().isEmpty());
}

// Exports are looked up on first use and then kept. Two list calls cost one lookup, and an export
// absent from the library does no harm until an operation needs it, so initialize() succeeds here
// although ad_get_input_format is missing.
TEST(AudioDevicesFfiService, ResolvesEachExportOnceAndOnlyWhenUsed) {
    FakeGateway gateway;
    gateway.missingExports = {"ad_get_input_format"};
    auto service = gateway.initializedService();
    service->getOutputDevices();
    service->getOutputDevices();
    EXPECT_EQ(gateway.lookups["ad_get_output_devices"], 1);
    // count() is used because operator[] would insert the key it asks about.
    EXPECT_EQ(gateway.lookups.count("ad_get_input_format"), 0u);
    EXPECT_THROW(service->selectedInputFormats(), GatewayLibraryError);
    EXPECT_EQ(gateway.lookups["ad_get_input_format"], 1);
}

// The counterpart of the throwing selectedInputFormats() above: listing, selecting and playback
// turn a missing export into their ordinary failure value, even though the service itself is
// initialised.
TEST(AudioDevicesFfiService, CatalogueOperationsSwallowAMissingExport) {
    FakeGateway gateway;
    gateway.missingExports = {"ad_get_input_devices", "ad_set_output_device", "ad_playback_stop",
                              "ad_playback_set_volume", "ad_playback_start_pcm16_stereo"};
    auto service = gateway.initializedService();
    EXPECT_TRUE(service->getInputDevices().isEmpty());
    EXPECT_FALSE(service->setOutputDevice("x"));
    EXPECT_FALSE(service->stopPcmPlayback());
    EXPECT_FALSE(service->setPcmPlaybackVolume(1));
    const std::int16_t pcm[2] = {1, 2};
    EXPECT_EQ(service->startPcm16StereoPlayback(1, pcm), -1);
}

// A read that fills the 9600-frame buffer suggests that more is waiting, so the service reads
// again; a shorter one ends the loop. A frame is two 16-bit samples, or 4 bytes.
TEST(AudioDevicesFfiService, CaptureReadsAgainOnlyAfterAFullBuffer) {
    FakeGateway gateway;
    auto service = gateway.initializedService();
    ASSERT_EQ(service->startExclusiveCapture(48000), 0);
    EXPECT_EQ(gateway.captureStarts.back(), std::make_pair(48000, 2));
    gateway.pendingReads = {std::vector<std::int16_t>(9600 * 2, 1), std::vector<std::int16_t>(10, 2),
                            std::vector<std::int16_t>(8, 3)};
    // The first read returns 9600 frames, a full buffer, and the second 10 samples, or 5 frames,
    // which ends the loop. The result is 9605 * 4 = 38420 bytes, and the third block stays queued.
    const QByteArray first = service->readCapturePcm16();
    EXPECT_EQ(first.size(), (9600 + 5) * 4);
    EXPECT_EQ(gateway.readCalls, 2);
    EXPECT_EQ(gateway.readMaxFrames, 9600);
    // One frame short of full is enough to stop: 9599 frames come back from a single call, which
    // takes the running total of calls from 2 to 3.
    gateway.pendingReads = {std::vector<std::int16_t>(9599 * 2, 4), std::vector<std::int16_t>(8, 5)};
    EXPECT_EQ(service->readCapturePcm16().size(), 9599 * 4);
    EXPECT_EQ(gateway.readCalls, 3);
    gateway.droppedBlocks = 3;
    EXPECT_EQ(service->captureDroppedBlocks(), 3);
    service->stopCapture();
    EXPECT_EQ(gateway.captureStops, 1);
}

TEST(AudioDevicesFfiService, InputFormatsParsed) {
    FakeGateway gateway;
    gateway.inputFormatJson = R"({"shared":{"sampleRate":44100,"channels":1},"exclusive":{"sampleRate":96000,"channels":2}})";
    auto service = gateway.initializedService();
    auto formats = service->selectedInputFormats();
    ASSERT_TRUE(formats);
    // InputFormat takes the channel count first and the sample rate second, the reverse of the
    // JSON above.
    EXPECT_EQ(formats->shared, (InputFormat{1, 44100}));
    EXPECT_EQ(formats->exclusive, (InputFormat{2, 96000}));
    // Two null formats still give a set optional with both members empty. An unset optional is
    // kept for a service that is not initialised.
    gateway.inputFormatJson = R"({"shared":null,"exclusive":null})";
    formats = service->selectedInputFormats();
    ASSERT_TRUE(formats);
    EXPECT_FALSE(formats->shared);
    EXPECT_FALSE(formats->exclusive);
    gateway.inputFormatJson = "[1]";
    EXPECT_ANY_THROW(service->selectedInputFormats());
}

// The caller passes only frames and samples; the rate of 48000 and the period of 1024 come from
// the service. Volumes outside 0 to 1 are clamped before they reach the gateway and still count as
// success, so 1.7 arrives as 1.0 and -0.2 as 0.0.
TEST(AudioDevicesFfiService, PlaybackPassesFixedRateAndClampsVolume) {
    FakeGateway gateway;
    auto service = gateway.initializedService();
    const std::int16_t pcm[4] = {1, 2, 3, 4};
    EXPECT_EQ(service->startPcm16StereoPlayback(2, pcm), 0);
    EXPECT_EQ(gateway.playbackRate, 48000);
    EXPECT_EQ(gateway.playbackPeriod, 1024);
    EXPECT_EQ(gateway.playbackFrames, 2);
    EXPECT_TRUE(service->setPcmPlaybackVolume(1.7));
    EXPECT_TRUE(service->setPcmPlaybackVolume(-0.2));
    EXPECT_EQ(gateway.volumes, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_TRUE(service->stopPcmPlayback());
    gateway.playbackStopResult = -1;
    EXPECT_FALSE(service->stopPcmPlayback());
}

// A second dispose() must not uninitialise the native context again. Afterwards the service
// behaves like one that was never initialised.
TEST(AudioDevicesFfiService, DisposeUninitialisesOnce) {
    FakeGateway gateway;
    auto service = gateway.initializedService();
    service->dispose();
    service->dispose();
    EXPECT_EQ(gateway.uninitCalls, 1);
    EXPECT_FALSE(service->isInitialized());
    EXPECT_TRUE(service->getOutputDevices().isEmpty());
}

TEST(AudioDevicesFfiService, DuplexReadsOneCountFromTheThreeRingsInStep) {
    FakeGateway gateway;
    auto service = gateway.initializedService();
    ASSERT_EQ(service->startDuplex(48000, 512), 0);
    EXPECT_EQ(gateway.duplexStarts.back(), std::make_pair(48000, 512));
    // The right ring is published last: it may hold fewer samples than the other two.
    gateway.duplexRight = {1, 2, 3};
    // The right ring sets the count for all three. With 3, 5 and 6 samples waiting, 3 are taken
    // from each, which leaves 14, 15 on the left and 24, 25, 26 in the reference. Draining each
    // ring by its own fill would shift the channels against one another.
    gateway.duplexLeft = {11, 12, 13, 14, 15};
    gateway.duplexReference = {21, 22, 23, 24, 25, 26};
    std::vector<float> left(8), right(8), reference(8);
    ASSERT_EQ(service->readDuplex(left.data(), right.data(), reference.data(), 8), 3);
    EXPECT_EQ(std::vector<float>(left.begin(), left.begin() + 3), (std::vector<float>{11, 12, 13}));
    EXPECT_EQ(std::vector<float>(right.begin(), right.begin() + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(reference.begin(), reference.begin() + 3), (std::vector<float>{21, 22, 23}));
    gateway.duplexRight = {4, 5};
    ASSERT_EQ(service->readDuplex(left.data(), right.data(), reference.data(), 8), 2);
    // The second read takes 2 samples, as the right ring holds 4, 5. The left then yields 14, 15
    // and the reference 24, 25, so index 1 shows that the leftovers kept their order.
    EXPECT_EQ(left[1], 15);
    EXPECT_EQ(reference[1], 25);
    // The reference still holds 26, but the right ring is empty, so nothing is read.
    EXPECT_EQ(service->readDuplex(left.data(), right.data(), reference.data(), 8), 0);
    EXPECT_TRUE(service->setDuplexVolume(1.5));
    EXPECT_TRUE(service->setDuplexVolume(0.25));
    EXPECT_EQ(gateway.duplexVolumes, (std::vector<float>{1.0f, 0.25f}));
    EXPECT_TRUE(service->stopDuplex());
    EXPECT_EQ(gateway.duplexStops, 1);
}

// The loss is logged when its count changes, never once per read; without the export the reads go on.
TEST(AudioDevicesFfiService, DuplexLossIsLoggedOncePerChangeOfItsCount) {
    const QString tag = QStringLiteral("audio_devices_ffi: The duplex stream lost");
    for (const bool exported : {true, false}) {
        SCOPED_TRACE(exported);
        FakeGateway gateway;
        if (!exported) gateway.missingExports = {"ad_duplex_lost_samples"};
        auto service = gateway.initializedService();
        ASSERT_EQ(service->startDuplex(48000, 512), 0);
        quorvalen::testing::LogCapture log;
        std::vector<float> left(8), right(8), reference(8);
        // The count changes twice, to 700 and to 1400, so two lines are expected; the initial
        // zeros log nothing. The logged figure is the total since the start, not the increase,
        // hence 1400 and not a second 700.
        for (int lost : {0, 0, 700, 700, 700, 1400}) {
            gateway.duplexLost = lost;
            gateway.duplexRight = {1};
            gateway.duplexLeft = {2};
            gateway.duplexReference = {3};
            ASSERT_EQ(service->readDuplex(left.data(), right.data(), reference.data(), 8), 1);
        }
        const QStringList expected = exported ? QStringList{tag + " 700 samples unread since it started",
                                                            tag + " 1400 samples unread since it started"}
                                              : QStringList{};
        EXPECT_EQ(log.startingWith(tag), expected);
    }
}

TEST(AudioDevicesFfiService, DuplexCallsAreNeutralWithoutTheExports) {
    FakeGateway gateway;
    gateway.missingExports = {"ad_duplex_start", "ad_duplex_read_input", "ad_duplex_read_input_right",
                              "ad_duplex_read_reference", "ad_duplex_set_volume", "ad_duplex_stop"};
    auto service = gateway.initializedService();
    EXPECT_EQ(service->startDuplex(48000, 512), -1);
    // One variable can serve as all three buffers because a read that returns 0 has no samples to
    // deliver.
    float sample = 0;
    EXPECT_EQ(service->readDuplex(&sample, &sample, &sample, 1), 0);
    EXPECT_FALSE(service->setDuplexVolume(0.5));
    EXPECT_FALSE(service->stopDuplex());
    gateway.missingExports.clear();
    gateway.duplexStartResult = -1;
    EXPECT_EQ(service->startDuplex(48000, 512), -1);
}
