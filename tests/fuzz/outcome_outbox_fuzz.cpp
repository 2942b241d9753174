// The outcome outbox as kept in the preference store (the input is the stored value, see
// storeWithValue). Every kept entry names its session and holds an object; a list that does not
// read is copied aside before it reads as empty.
#include "fuzz_support.h"
#include "services/outcome_outbox.h"

using namespace quorvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const auto store = fuzz::storeWithValue(OutcomeOutbox::kOutboxPreference, data, size);
    if (!store) return 0;
    const OutcomeOutbox outbox(store, {});
    for (const PendingOutcome& entry : outbox.pending()) {
        fuzz::check(!entry.sessionId.isEmpty(), "an outcome kept without its session");
        fuzz::check(entry.outcome.is_object(), "an outcome that is no object");
        const nlohmann::ordered_json written = entry.toJson();
        fuzz::check(written["sessionId"].is_string(), "an outcome written without its session");
    }
    const auto stored = store->getJson(OutcomeOutbox::kOutboxPreference);
    const std::string raw = stored->is_string() ? stored->get<std::string>() : stored->dump();
    const nlohmann::json list = parseJsonOrDiscarded(raw);
    if (list.is_discarded() || !list.is_array())
        fuzz::check(store->getString(OutcomeOutbox::kCorruptPreference) == raw, "an unreadable list was not kept aside");
    return 0;
}
