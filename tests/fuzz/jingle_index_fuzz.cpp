// "jingles.json" as the jingle store reads it: a fault is one of the errors the store sets the file
// aside for; an index that reads writes and reads again the same.
#include "core/json/bounded_json.h"
#include "fuzz_support.h"
#include "screens/kivo_dj/jingles/jingle_errors.h"
#include "screens/kivo_dj/jingles/jingle_index.h"
#include "screens/kivo_dj/services/atomic_json_file.h"

using namespace quorvalen;

namespace {

std::optional<JingleIndex> decoded(const QString& path) {
    try {
        return decodeJingleIndex(AtomicJsonFile(path).readJson());
    } catch (const JingleFormatError&) {
    } catch (const AtomicJsonFileError&) {
    } catch (const nlohmann::json::exception&) {
    } catch (const JsonTooDeepError&) {
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const QString folder = fuzz::folderWithInput(QStringLiteral("jingles.json"), data, size);
    const std::optional<JingleIndex> index = decoded(folder + "/jingles.json");
    if (!index) return 0;
    const QByteArray written = encodeJingleIndex(index->snapshot, index->appVersion);
    const QString again = fuzz::folderWithInput(QStringLiteral("jingles.json"),
                                                reinterpret_cast<const std::uint8_t*>(written.constData()),
                                                std::size_t(written.size()));
    const std::optional<JingleIndex> reread = decoded(again + "/jingles.json");
    fuzz::check(reread.has_value(), "a written index that does not read");
    fuzz::check(reread->snapshot == index->snapshot && reread->appVersion == index->appVersion,
                "an index that changed between a write and the next read");
    return 0;
}
