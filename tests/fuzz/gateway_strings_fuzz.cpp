// Device names as the system may give them (NUL between names), through the gateway's list, the
// application's parser and back into a selection: every listed device must be found again by its name.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ffi/audio_devices_ffi_service.h"
#include "fuzz_support.h"
#include "gateway_state.h"
#include "gateway_testing.h"
#include "pcm_gateway.h"
#include "scripted_backend.h"
#include "text.h"

using namespace quorvalen;
namespace gw = quorvalen::gateway;

// Splits the input at NUL into at most eight names, gives them to a scripted backend as devices,
// and follows the capture names through the JSON list, the application's parser and a selection by
// name. The position in the list ties these stages together: a device's index among the parsed
// devices is compared with the id in the backend's open request. The backend is static, so its
// lists are cleared before each input, and the gateway is shut down on both sides of the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The gateway's form of a text is valid UTF-8 that Qt decodes to the same bytes, as the application reads it.
    const std::string valid = gw::validUtf8(input);
    fuzz::check(QString::fromUtf8(input.data(), qsizetype(input.size())).toStdString() == valid,
                "the gateway and Qt replace different bytes");
    fuzz::check(gw::deviceNameForm(input).size() <= gw::kNameBytes, "a name form over the bound");
    try {
        // Only the parser's behaviour matters here, not its result: a std::exception counts as a
        // refusal, while anything else thrown ends the run.
        AudioDevicesFfiService::parseInputFormats(input);
    } catch (const std::exception&) {
    }

    std::vector<std::string> names;
    // The <= lets an empty last name through: "a" followed by NUL gives "a" and "", and an empty
    // input gives one empty name. At the last name find returns npos, which min turns into the
    // input's size, so start then passes the end.
    for (std::size_t start = 0; start <= input.size() && names.size() < 8;) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        names.push_back(input.substr(start, end - start));
        start = end + 1;
    }

    static gw::testing::ScriptedBackend backend;
    ad_uninit();
    gw::testing::setBackend(&backend);
    backend.capture.clear();
    backend.playback.clear();
    backend.openRequests.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        backend.capture.push_back({names[i], i == 0, {}});
        backend.playback.push_back({names[i], i == 0, {}});
    }

    std::vector<char> buffer(8192, '\0');
    if (ad_get_input_devices(buffer.data(), int(buffer.size())) == 0) {
        const std::string text(buffer.data());
        try {
            // check aborts instead of throwing, so the catch below sees only what the parser
            // throws.
            fuzz::check(nlohmann::json::parse(text).is_array(), "the gateway wrote a list that is not an array");
        } catch (const std::exception&) {
            fuzz::fail("the gateway wrote a list that a strict JSON parser refuses");
        }
        const QList<AudioDevice> devices = AudioDevicesFfiService::parseDeviceList(text, true);
        fuzz::check(std::size_t(devices.size()) == names.size(), "listed devices lost by the parser");
        char defaultName[255];
        ad_get_default_input(defaultName, sizeof defaultName);
        fuzz::check(devices.isEmpty() || devices.front().name.toStdString() == defaultName,
                    "the default name differs from the listed one");
        for (qsizetype i = 0; i < devices.size(); ++i) {
            const std::string name = devices[i].name.toStdString();
            fuzz::check(name.size() <= gw::kNameBytes, "a listed name over the bound");
            // Equal names cannot be told apart by a selection, so the first device of that name is
            // the expected one: with "A" listed at 0 and 1, both rounds expect 0. The search ends
            // at i at the latest.
            qsizetype first = 0;
            while (devices[first].name != devices[i].name) ++first;
            ad_set_input_device(name.c_str());
            const int started = ad_capture_start_exclusive(48000, 2);
            // The result of the start is ignored for an empty name, but the capture is still
            // stopped so that the next round does not begin with one running.
            if (name.empty()) {
                ad_capture_stop();
                continue;  // an empty selection is the system default
            }
            fuzz::check(started == 0, "a listed device that cannot be chosen");
            // Requests are not cleared between rounds, so the last one is taken as belonging to
            // this start.
            const auto& chosen = backend.openRequests.back().captureDevice;
            fuzz::check(chosen && chosen->value == first, "a listed name that chooses another device");
            ad_capture_stop();
        }
    }
    // The selection is dropped as well, so that the next input does not begin with a device chosen
    // by this one.
    ad_set_input_device(nullptr);
    ad_uninit();
    gw::testing::setBackend(nullptr);
    return 0;
}
