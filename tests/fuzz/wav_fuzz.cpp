// WAV images: the chunk walk, the format chunk and the data chunk.
#include "fuzz_support.h"
#include "utils/wav_codec.h"

using namespace quorvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    for (const char* id : {"fmt ", "data", "LIST"}) {
        if (const auto offset = findWavChunk(bytes, id))
            fuzz::check(*offset >= 0 && *offset <= bytes.size(), "a chunk offset outside the file");
    }
    readWavFormat(bytes);
    if (const auto chunk = wavDataChunk(bytes)) fuzz::check(chunk->size() <= bytes.size(), "a data chunk larger than the file");
    return 0;
}
