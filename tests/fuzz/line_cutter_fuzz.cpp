// The line cutter over notifications of any size: the first byte of each piece gives its length.
#include "fuzz_support.h"
#include "screens/device_control/services/at_frame_cutter.h"

using namespace quorvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AtFrameCutter cutter;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at] + 1u, size - at - 1);
        ++at;
        // A long piece is repeated, so that little input reaches the line bound.
        const int repeats = data[at - 1] == 0xFF ? 64 : 1;
        for (int i = 0; i < repeats; ++i) {
            for (const QString& line : cutter.feed(fuzz::bytesOf(data + at, length))) {
                fuzz::check(!line.isEmpty(), "an empty line");
                fuzz::check(line.at(0) != QChar(0), "a line that begins with NUL");
                fuzz::check(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')),
                            "a line that holds its terminator");
                fuzz::check(line.size() <= AtFrameCutter::kMaxLineBytes, "a line over the bound");
            }
            fuzz::check(cutter.unfinished().size() <= AtFrameCutter::kMaxLineBytes, "a fragment over the bound");
        }
        at += length;
    }
    cutter.reset();
    fuzz::check(cutter.unfinished().isEmpty() && !cutter.overflowed(), "reset left something");
    return 0;
}
