// A processor's declared ways as kept in the preference store (the input is the stored value, see
// storeValue): what reads is remembered and reads again the same.
#include "fuzz_support.h"
#include "run_task.h"
#include "screens/system_view/processor/system_declaration_store.h"

using namespace quorvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    fuzz::application();
    const QString processor = QStringLiteral("fuzz");
    const auto store = fuzz::storeWithValue(SystemDeclarationStore::keyFor(processor).toStdString(), data, size);
    if (!store) return 0;
    const SystemDeclarationStore declarations(*store);
    const QList<AiViaConfig> ways = quorvalen::testing::runTask(declarations.declarationFor(processor));
    quorvalen::testing::runTask(declarations.remember(processor, ways));
    fuzz::check(quorvalen::testing::runTask(declarations.declarationFor(processor)) == ways,
                "ways that changed between a save and the next load");
    return 0;
}
