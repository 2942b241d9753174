// A LADSPA plug-in the tests load into their sound server (module-ladspa-sink): the left channel through a known
// filter and a whole number of samples of delay, the right channel as it came. Controls: the delay in samples
// (0 to one second) and the filter (test_path_response.h).

#include <ladspa.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "test_path_response.h"

namespace {

using quorvalen::testing::Biquad;
using quorvalen::testing::PathFilter;

enum Port : unsigned long { inLeft, inRight, outLeft, outRight, delayPort, filterPort, portCount };

struct TestPath {
    explicit TestPath(unsigned long rate) : rate(double(rate)), line(std::size_t(rate) + 1, 0.0) {}
    double rate;
    LADSPA_Data* ports[portCount] = {};
    std::vector<double> line;  // the filtered left channel, circular
    std::size_t at = 0;
    double s1 = 0, s2 = 0;  // the section's state (transposed direct form II)
    int filter = -1;
    Biquad q;

    void clear() {
        std::fill(line.begin(), line.end(), 0.0);
        at = 0;
        s1 = s2 = 0;
    }
    void run(unsigned long frames) {
        const int wanted = ports[filterPort] ? int(std::lround(*ports[filterPort])) : 0;
        if (wanted != filter) {
            filter = wanted;
            q = quorvalen::testing::pathBiquad(PathFilter(wanted), rate);
            s1 = s2 = 0;
        }
        const long most = long(line.size()) - 1;
        const long delay = ports[delayPort] ? std::clamp(long(std::lround(*ports[delayPort])), 0L, most) : 0L;
        const std::size_t n = line.size();
        for (unsigned long i = 0; i < frames; ++i) {
            // Inputs read before the outputs are written: the host may run the plug-in in place. The server may
            // hand over a sample that is not a number when a stream joins; it would stay in the section's state.
            const double x = std::isfinite(ports[inLeft][i]) ? double(ports[inLeft][i]) : 0.0;
            const float right = std::isfinite(ports[inRight][i]) ? ports[inRight][i] : 0.0f;
            const double y = q.b0 * x + s1;
            s1 = q.b1 * x - q.a1 * y + s2;
            s2 = q.b2 * x - q.a2 * y;
            line[at] = y;
            ports[outLeft][i] = LADSPA_Data(line[(at + n - std::size_t(delay)) % n]);
            ports[outRight][i] = right;
            at = (at + 1) % n;
        }
    }
};

LADSPA_Handle instantiate(const LADSPA_Descriptor*, unsigned long rate) { return new TestPath(rate); }
void connect(LADSPA_Handle h, unsigned long port, LADSPA_Data* data) {
    if (port < portCount) static_cast<TestPath*>(h)->ports[port] = data;
}
void activate(LADSPA_Handle h) { static_cast<TestPath*>(h)->clear(); }
void run(LADSPA_Handle h, unsigned long frames) { static_cast<TestPath*>(h)->run(frames); }
void cleanup(LADSPA_Handle h) { delete static_cast<TestPath*>(h); }

const LADSPA_PortDescriptor kPorts[portCount] = {
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,   LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,  LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL, LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL};
const char* const kPortNames[portCount] = {"Input L", "Input R", "Output L", "Output R", "Delay (samples)", "Filter"};
const LADSPA_PortRangeHint kHints[portCount] = {
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_INTEGER | LADSPA_HINT_DEFAULT_0, 0, 48000},
    {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_INTEGER | LADSPA_HINT_DEFAULT_0, 0, 1}};

const LADSPA_Descriptor kDescriptor = {
    4269401,                                 // unique id
    "quorvalen_test_path",                   // label
    LADSPA_PROPERTY_HARD_RT_CAPABLE,         // properties
    "Quorvalen test path (left: filter and delay)",
    "Quorvalen tests",
    "None",
    portCount,
    kPorts,
    kPortNames,
    kHints,
    nullptr,
    instantiate,
    connect,
    activate,
    run,
    nullptr,
    nullptr,
    nullptr,
    cleanup};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(unsigned long index) {
    return index == 0 ? &kDescriptor : nullptr;
}
