/*
 * Checks the exports that list devices, name the default, remember a choice and probe the input
 * format, all against scripted device lists. The backend context is created on first need, so a
 * list works without ad_init, while remembered names need no context. Text goes into a buffer of
 * the caller: lists and probes fail with -1 when it is too short, whereas a default name is cut
 * and still succeeds. Names are held to 254 bytes of whole UTF-8 characters, and the tests follow
 * one from raw bytes through the JSON to the device that gets opened.
 */
#include "gateway_fixture.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>

namespace quorvalen::gateway::testing {
namespace {

using Catalogue = GatewayTest;

std::string listText(int (*list)(char*, int), int len = 8192)
{
    // Filled with a byte other than zero, so that a missing terminator is not hidden by a buffer
    // that was zero from the start.
    std::vector<char> buf(static_cast<std::size_t>(len), '\x7f');
    EXPECT_EQ(list(buf.data(), len), 0);
    return buf.data();
}

std::string selectedInput()
{
    // The getter takes no length, so the caller must bring room for the longest name: 254 bytes
    // and the terminator.
    char out[255];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(ad_get_selected_input(out), 0);
    return out;
}

TEST_F(Catalogue, SecondInitKeepsTheContext)
{
    EXPECT_EQ(ad_init(), 0);
    EXPECT_EQ(ad_init(), 0);
    EXPECT_EQ(backend.initCalls, 1);
}

// Without a context, ad_uninit succeeds and does not reach the backend. The list call afterwards
// creates the context by itself.
TEST_F(Catalogue, UninitBeforeAnythingIsHarmlessAndALaterListCreatesTheContext)
{
    EXPECT_EQ(ad_uninit(), 0);
    EXPECT_EQ(backend.uninitCalls, 0);
    backend.playback = {device("Speakers", true)};
    EXPECT_EQ(listText(ad_get_output_devices), R"([{"id":"Speakers","name":"Speakers","manufacturer":"Unknown","channelCount":2,"isDefault":true}])");
    EXPECT_EQ(backend.initCalls, 1);
    EXPECT_TRUE(backend.contextAlive);
}

TEST_F(Catalogue, EveryExportThatNeedsTheContextFailsWhenItCannotBeCreated)
{
    backend.failInit = true;
    char buf[256];
    const int16_t pcm[2] = {1, 2};
    // The name beside each call appears in the failure message, since all of them share one
    // expectation.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"ad_init", [] { return ad_init(); }},
        {"ad_get_input_devices", [&] { return ad_get_input_devices(buf, sizeof buf); }},
        {"ad_get_output_devices", [&] { return ad_get_output_devices(buf, sizeof buf); }},
        {"ad_get_default_input", [&] { return ad_get_default_input(buf, sizeof buf); }},
        {"ad_get_default_output", [&] { return ad_get_default_output(buf, sizeof buf); }},
        {"ad_get_input_format", [&] { return ad_get_input_format(buf, sizeof buf); }},
        {"ad_capture_start_exclusive", [] { return ad_capture_start_exclusive(48000, 2); }},
        {"ad_duplex_start", [] { return ad_duplex_start(48000, 0); }},
        {"ad_playback_start_pcm16_stereo", [&] { return ad_playback_start_pcm16_stereo(pcm, 1, 48000, 0); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), -1) << name;
    EXPECT_EQ(backend.liveStreamCount(), 0);
    EXPECT_EQ(ad_uninit(), 0);
    // A context that could not be created must not be torn down either.
    EXPECT_EQ(backend.uninitCalls, 0);
}

// Here the context comes up and only the enumeration fails; callers see the same -1 in both
// situations.
TEST_F(Catalogue, EnumerationFailureFailsListsDefaultsAndProbe)
{
    backend.capture = {device("Mic", true)};
    backend.failEnumerate = true;
    char buf[256];
    EXPECT_EQ(ad_get_input_devices(buf, sizeof buf), -1);
    EXPECT_EQ(ad_get_output_devices(buf, sizeof buf), -1);
    EXPECT_EQ(ad_get_default_input(buf, sizeof buf), -1);
    EXPECT_EQ(ad_get_default_output(buf, sizeof buf), -1);
    EXPECT_EQ(ad_get_input_format(buf, sizeof buf), -1);
}

// The id repeats the name, so a stored id stays valid only as long as the device keeps its name.
TEST_F(Catalogue, ListsEachKindInEnumerationOrderWithTheDefaultFlag)
{
    backend.playback = {device("Out A"), device("Out B", true)};
    backend.capture = {device("In A", true), device("In B")};
    EXPECT_EQ(listText(ad_get_output_devices),
              R"([{"id":"Out A","name":"Out A","manufacturer":"Unknown","channelCount":2,"isDefault":false},)"
              R"({"id":"Out B","name":"Out B","manufacturer":"Unknown","channelCount":2,"isDefault":true}])");
    EXPECT_EQ(listText(ad_get_input_devices),
              R"([{"id":"In A","name":"In A","manufacturer":"Unknown","channelCount":2,"isDefault":true},)"
              R"({"id":"In B","name":"In B","manufacturer":"Unknown","channelCount":2,"isDefault":false}])");
}

TEST_F(Catalogue, NoDeviceOfAKindGivesAnEmptyArrayAndAnEmptyDefaultName)
{
    backend.playback = {device("Speakers", true)};
    EXPECT_EQ(listText(ad_get_input_devices), "[]");
    // Starts with old text to show that an empty default name is really written and the buffer is
    // not just left alone.
    char out[16] = "garbage";
    EXPECT_EQ(ad_get_default_input(out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(Catalogue, ListNeedsExactlyItsLengthPlusTheTerminator)
{
    const std::vector<std::vector<ScriptedDevice>> machines = {
        {},
        {device("Mic", true)},
        {device("Mic \"1\""), device("C:\\Line\tIn", true), device("\x01\x1f")},
    };
    for (const auto& capture : machines) {
        backend.capture = capture;
        const std::string json = listText(ad_get_input_devices);
        // For the empty list "[]" this is 3: a length of 3 succeeds and 2 fails.
        const int exact = static_cast<int>(json.size()) + 1;
        // The storage is larger than the length passed in, so a cut text can be inspected without
        // reading past the end.
        std::vector<char> buf(json.size() + 8);
        EXPECT_EQ(ad_get_input_devices(buf.data(), exact), 0) << json;
        EXPECT_EQ(std::string(buf.data()), json);
        EXPECT_EQ(ad_get_input_devices(buf.data(), exact - 1), -1) << json;
        EXPECT_LT(std::strlen(buf.data()), json.size()) << "a cut text stays terminated within the bound";
    }
    char small[2];
    EXPECT_EQ(ad_get_input_devices(small, 1), -1);
    EXPECT_EQ(ad_get_input_devices(nullptr, 100), -1);
}

TEST_F(Catalogue, NamesReadBackExactlyThroughAJsonParser)
{
    std::string allControls;
    // Starts at 1 because a zero byte would end the name.
    for (char c = 1; c < 0x20; ++c)
        allControls += c;
    // The literals are split after \xb3 because the f that follows is a hex digit and would be
    // read as part of the escape.
    const std::vector<std::string> names = {
        "Mic \"Studio\"", "C:\\Audio\\In", "\\\"", "Line\n\r\t\b\f", allControls, "Micr\xc3\xb3" "fono \xe2\x82\xac", "\x7f",
    };
    backend.capture.clear();
    for (const std::string& name : names)
        backend.capture.push_back(device(name));
    // The parser throws on malformed JSON, so an unescaped quote or control character fails the
    // test here, before names are compared.
    const auto parsed = nlohmann::json::parse(listText(ad_get_input_devices));
    ASSERT_EQ(parsed.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(parsed[i]["name"].get<std::string>(), names[i]);
        EXPECT_EQ(parsed[i]["id"].get<std::string>(), names[i]);
    }
}

TEST_F(Catalogue, ControlCharactersUseShortEscapesOrLowerCaseUnicodeEscapes)
{
    backend.capture = {device("\b\f\n\r\t\x01\x1f\x1b")};
    const std::string json = listText(ad_get_input_devices);
    // Checks the exact spelling, which the parser test cannot do, as it accepts any valid escape.
    // In the raw string the backslashes are literal.
    EXPECT_NE(json.find(R"("name":"\b\f\n\r\t\u0001\u001f\u001b")"), std::string::npos) << json;
}

TEST_F(Catalogue, DefaultNameIsTheFlaggedDeviceOrElseTheFirst)
{
    struct Case {
        std::vector<ScriptedDevice> devices;
        const char* expected;
    };
    // With no flag the first device is the default; with two flags the earlier one wins.
    const std::vector<Case> cases = {
        {{device("A"), device("B"), device("C")}, "A"},
        {{device("A"), device("B", true), device("C", true)}, "B"},
    };
    for (const Case& c : cases) {
        backend.playback = c.devices;
        backend.capture = c.devices;
        char in[64];
        char out[64];
        EXPECT_EQ(ad_get_default_input(in, sizeof in), 0);
        EXPECT_EQ(ad_get_default_output(out, sizeof out), 0);
        EXPECT_STREQ(in, c.expected);
        EXPECT_STREQ(out, c.expected);
    }
}

// A short buffer is no error here, unlike for the lists: the call returns 0 with as much of the
// name as fits.
TEST_F(Catalogue, DefaultNameIsCutToTheBufferAtACharacterBoundary)
{
    backend.capture = {device("Micr\xc3\xb3", true)}; // "Micró": the last character takes two bytes
    struct Case {
        int len;
        const char* expected;
    };
    // The name has 6 bytes, so 7 holds it with its terminator. A length of 6 leaves room for 5
    // bytes, which would split the last character, so that character goes as a whole.
    for (const Case& c : std::vector<Case>{{7, "Micr\xc3\xb3"}, {6, "Micr"}, {5, "Micr"}, {2, "M"}, {1, ""}}) {
        char out[16];
        EXPECT_EQ(ad_get_default_input(out, c.len), 0);
        EXPECT_STREQ(out, c.expected) << "len " << c.len;
    }
    // Even with ample room the name ends at 254 bytes, the same limit as for remembered names.
    backend.capture = {device(std::string(300, 'n'), true)};
    char out[512];
    EXPECT_EQ(ad_get_default_input(out, sizeof out), 0);
    EXPECT_EQ(std::strlen(out), 254u);
}

TEST_F(Catalogue, RememberedNamesKeepAtMost254BytesAndNeverHalfACharacter)
{
    const std::string twoByte = "\xc3\xa9";     // é
    const std::string threeByte = "\xe2\x82\xac"; // €
    const std::string fourByte = "\xf0\x9f\x8e\xa4";
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        std::string name;
        std::string stored;
    };
    // The limit of 254 is rounded down to whole characters: 127 of two bytes fill it exactly,
    // while 84 of three bytes and 63 of four both end at 252. After 253 single bytes, a character
    // of two would reach 255 and is left out.
    const std::vector<Case> cases = {
        {std::string(300, 'a'), std::string(254, 'a')},
        {std::string(254, 'b'), std::string(254, 'b')},
        {std::string(255, 'c'), std::string(254, 'c')},
        {repeat(twoByte, 150), repeat(twoByte, 127)},
        {repeat(threeByte, 100), repeat(threeByte, 84)},
        {repeat(fourByte, 75), repeat(fourByte, 63)},
        {std::string(253, 'd') + twoByte, std::string(253, 'd')},
        {"Mic", "Mic"},
        {"", ""},
    };
    for (const Case& c : cases) {
        ad_set_input_device(c.name.c_str());
        EXPECT_EQ(selectedInput(), c.stored) << c.name.size() << " bytes";
    }
    ad_set_input_device("Mic");
    // Null forgets the choice, just as an empty name does.
    EXPECT_EQ(ad_set_input_device(nullptr), 0);
    EXPECT_EQ(selectedInput(), "");

    ad_set_output_device(repeat(threeByte, 100).c_str());
    char out[255];
    EXPECT_EQ(ad_get_selected_output(out), 0);
    EXPECT_EQ(std::string(out), repeat(threeByte, 84));
}

// Follows a name through listing, choosing and opening. Bytes that are not UTF-8 are listed as
// U+FFFD, and a user who picks that listed text must still reach the device whose raw name differs
// from it.
TEST_F(Catalogue, EveryListedNameIsValidUtf8AndCanBeChosen)
{
    const std::string fffd = "\xef\xbf\xbd";
    struct Case {
        std::string raw;
        std::string listed;
    };
    // Replacement can lengthen a name, so the limit applies to the result: 252 bytes plus the
    // three of U+FFFD would make 255, and the mark is left out.
    const std::vector<Case> cases = {
        {std::string(300, 'n'), std::string(254, 'n')},
        {"Micr\xf3" "fono", "Micr" + fffd + "fono"},
        {std::string(253, 'a') + "\xc3\xa9", std::string(253, 'a')},
        {std::string(252, 'a') + "\xff", std::string(252, 'a')}, // U+FFFD no longer fits
        {"\xc0\xaf\xed\xa0\x80", fffd + fffd + fffd + fffd + fffd}, // overlong and surrogate: U+FFFD per byte
        {"Mic \xe2\x82\xac", "Mic \xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        // The device under test is second and not the default, so an index of 1 below can only
        // come from its name.
        backend.capture = {device("Other", true), device(c.raw)};
        backend.playback = {device("Other", true), device(c.raw)};
        for (auto list : {ad_get_input_devices, ad_get_output_devices}) {
            const auto parsed = nlohmann::json::parse(listText(list)); // throws on bytes that are not UTF-8
            ASSERT_EQ(parsed.size(), 2u);
            EXPECT_EQ(parsed[1]["name"], c.listed) << c.raw.size() << " bytes";
        }
        // The listed name and the name as the system gives it both choose the device.
        for (const std::string& chosen : {c.listed, c.raw}) {
            ad_set_input_device(chosen.c_str());
            ad_set_output_device(chosen.c_str());
            ASSERT_EQ(ad_capture_start_exclusive(48000, 2), 0);
            ASSERT_TRUE(backend.openRequests.back().captureDevice);
            EXPECT_EQ(backend.openRequests.back().captureDevice->value, 1);
            // Both streams are stopped in every round, so the next name starts with nothing
            // running.
            ad_capture_stop();
            const int16_t pcm[4] = {};
            ASSERT_EQ(ad_playback_start_pcm16_stereo(pcm, 2, 48000, 0), 0);
            ASSERT_TRUE(backend.openRequests.back().playbackDevice);
            EXPECT_EQ(backend.openRequests.back().playbackDevice->value, 1);
            ad_playback_stop();
        }
    }
}

// Choosing a device must not create the context, and tearing the context down must not lose the
// choice.
TEST_F(Catalogue, RememberedNamesNeedNoContextAndSurviveUninit)
{
    ad_set_input_device("Mic");
    ad_set_output_device("Speakers");
    EXPECT_EQ(backend.initCalls, 0);
    ad_init();
    ad_uninit();
    EXPECT_EQ(selectedInput(), "Mic");
    char out[255];
    ad_get_selected_output(out);
    EXPECT_STREQ(out, "Speakers");
}

TEST_F(Catalogue, ProbeWritesTheFirstSharedAndExclusiveFormats)
{
    const NativeFormat shared48{SampleFormat::F32, 2, 48000, 0};
    const NativeFormat shared44{SampleFormat::F32, 1, 44100, 0};
    const NativeFormat exclusive96{SampleFormat::S16, 2, 96000, kFormatFlagExclusive};
    // Carries flags that mark it as neither shared nor exclusive; the probe has to pass over it
    // even when it comes first.
    const NativeFormat otherFlags{SampleFormat::S16, 8, 192000, 3};
    struct Case {
        std::vector<NativeFormat> formats;
        const char* expected;
    };
    // In the third case the odd format is skipped, 44100 is the first shared format and 96000 the
    // first exclusive one; the later 48000 is ignored. A kind without a format is null, and the
    // call still succeeds.
    const std::vector<Case> cases = {
        {{shared48}, R"({"shared":{"sampleRate":48000,"channels":2},"exclusive":null})"},
        {{exclusive96}, R"({"shared":null,"exclusive":{"sampleRate":96000,"channels":2}})"},
        {{otherFlags, shared44, exclusive96, shared48},
         R"({"shared":{"sampleRate":44100,"channels":1},"exclusive":{"sampleRate":96000,"channels":2}})"},
        {{}, R"({"shared":null,"exclusive":null})"},
    };
    for (const Case& c : cases) {
        backend.capture = {device("Mic", true, c.formats)};
        char buf[256];
        EXPECT_EQ(ad_get_input_format(buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.expected);
        // As with the lists, the text must fit with its terminator or the probe fails.
        const int exact = static_cast<int>(std::strlen(c.expected)) + 1;
        EXPECT_EQ(ad_get_input_format(buf, exact), 0);
        EXPECT_EQ(ad_get_input_format(buf, exact - 1), -1);
    }
    char buf[8];
    EXPECT_EQ(ad_get_input_format(nullptr, 100), -1);
    EXPECT_EQ(ad_get_input_format(buf, 0), -1);
}

TEST_F(Catalogue, ProbeReadsTheSelectedDeviceAndRefusesAnUnknownName)
{
    // The two rates differ, so the result shows which device was probed.
    backend.capture = {device("Built-in", true, {{SampleFormat::F32, 2, 48000, 0}}),
                       device("Interface", false, {{SampleFormat::F32, 2, 44100, 0}})};
    char buf[256];
    ad_set_input_device("Interface");
    EXPECT_EQ(ad_get_input_format(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, R"({"shared":{"sampleRate":44100,"channels":2},"exclusive":null})");

    // A name that differs only in case counts as unknown; the probe fails and does not describe
    // the default device in its place.
    ad_set_input_device("interface");
    EXPECT_EQ(ad_get_input_format(buf, sizeof buf), -1);

    // With the choice cleared, the probe goes back to the default device.
    ad_set_input_device(nullptr);
    EXPECT_EQ(ad_get_input_format(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, R"({"shared":{"sampleRate":48000,"channels":2},"exclusive":null})");

    backend.failDeviceInfo = true;
    EXPECT_EQ(ad_get_input_format(buf, sizeof buf), -1);
}

} // namespace
} // namespace quorvalen::gateway::testing
