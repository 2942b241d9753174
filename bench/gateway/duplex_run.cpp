// Runs the gateway's duplex stream on the system's default devices for a number of seconds, read every 10 ms as
// the lab reads it, and prints what it delivered. bench/duplex_underruns.sh counts the sound server's underruns
// of it meanwhile.
#include "pcm_gateway.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    // The lab's period unless given.
    const int period = argc > 2 ? std::atoi(argv[2]) : 256;
    if (ad_init() != 0 || ad_duplex_start(48000, period) != 0) {
        std::fprintf(stderr, "duplex_run: the duplex did not start\n");
        return 1;
    }
    ad_duplex_set_volume(0.5f);
    std::vector<float> buffer(48000);
    long long left = 0, right = 0, reference = 0;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // From the first delivery on: the stream takes a while to start.
    std::optional<Clock::time_point> first;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int sent = ad_duplex_read_reference(buffer.data(), static_cast<int>(buffer.size()));
        if (!first && sent > 0) first = Clock::now();
        if (first) reference += sent;
        left += ad_duplex_read_input(buffer.data(), static_cast<int>(buffer.size()));
        right += ad_duplex_read_input_right(buffer.data(), static_cast<int>(buffer.size()));
    }
    const double ran = first ? std::chrono::duration<double>(Clock::now() - *first).count() : 0.0;
    std::printf("duplex_run: %.1f s from the first delivery, sent %lld, heard %lld / %lld frames (%.4f of the clock), "
                "lost %d\n", ran, reference, left, right, ran > 0 ? double(reference) / (ran * 48000.0) : 0.0,
                ad_duplex_lost_samples());
    ad_duplex_stop();
    ad_uninit();
    return 0;
}
