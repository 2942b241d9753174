// A recorded set's part file as the set library lists and repairs it, and a file name as it groups
// them. A part that reads is repaired once into a header that needs no more repair, with the same
// whole frames.
#include <QFile>
#include <stdexcept>

#include "fuzz_support.h"
#include "screens/kivo_dj/recording/set_names.h"
#include "screens/kivo_dj/recording/wav_header.h"

using namespace quorvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const QByteArray input = fuzz::bytesOf(data, size);
    const QString name = QString::fromUtf8(input.left(input.indexOf('\n') < 0 ? 200 : input.indexOf('\n')));
    if (const auto part = partName(name)) {
        fuzz::check(part->second >= 1, "a part number below 1");
        dateOf(part->first);
    }

    const QString path = fuzz::folderWithInput(QStringLiteral("Set 2026-05-01 10.00.wav"), data, size) +
                         QStringLiteral("/Set 2026-05-01 10.00.wav");
    WavHeader header;
    try {
        header = inspect(path);
    } catch (const SetFileFormatError&) {
        return 0;
    }
    fuzz::check(header.blockAlign > 0 && header.sampleRate > 0, "a part without frames or rate");
    const std::int64_t frames =
        std::min(std::max<std::int64_t>(header.dataSize, 0), header.availableBytes) / header.blockAlign;
    header.duration(frames);
    const std::chrono::microseconds repaired = repairHeader(path);
    fuzz::check(repaired == header.completeDuration(), "a repair that changed the whole frames");
    const WavHeader after = inspect(path);
    fuzz::check(!after.needsRepair(), "a repaired header that still needs repair");
    fuzz::check(after.completeFrames() == header.completeFrames(), "a repair that changed what the file holds");
    QFile file(path);
    fuzz::check(file.size() == qint64(size), "a repair that changed the file's length");
    return 0;
}
