/*
 * Delivers session outcomes to the alignment service and keeps those that could not be delivered
 * in the preference store. submit() tries at once and appends the outcome to the stored list only
 * if delivery is deferred; drain() later goes through that list and removes what was accepted or
 * finally refused. Drains are chained through a process-wide tail future, so one starts only after
 * the one before has finished. The list is read and rewritten whole at each change, and read() is
 * the one place that validates it.
 */
#include "services/outcome_outbox.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <exception>
#include <set>
#include <stdexcept>

#include "core/async/detach.h"
#include "core/async/shared_completion.h"
#include "core/json/bounded_json.h"
#include "core/json/json_fields.h"
#include "core/storage/preference_store.h"
#include "services/ai_alignment_api_client.h"
#include "services/ai_api_exception.h"

namespace quorvalen {

namespace {

// Statuses that may pass: the outcome waits for the next drain.
const std::set<int> kRetriedClientStatuses = {401, 404, 408, 426, 429};

// The tail of the process-wide drain chain; it never fails, so every pass after it runs.
QFuture<void>& drainTail() {
    // Starts out finished, so the first drain does not wait.
    static QFuture<void> tail = QtFuture::makeReadyFuture();
    return tail;
}

// An exception_ptr gives no access to its exception, so it is rethrown here to get at the message.
QString messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

nlohmann::ordered_json PendingOutcome::toJson() const {
    nlohmann::ordered_json json;
    json["sessionId"] = sessionId.toStdString();
    json["outcome"] = outcome;
    return json;
}

OutcomeOutbox::OutcomeOutbox(std::shared_ptr<PreferenceStore> store, AlignmentClientFactory clientFactory)
    : store_(std::move(store)), clientFactory_(std::move(clientFactory)) {}

QCoro::Task<void> OutcomeOutbox::submit(QString sessionId, nlohmann::json outcome) {
    // The coroutine takes its own share of the store before it suspends, so the append after the
    // await does not depend on store_.
    const std::shared_ptr<PreferenceStore> store = store_;
    PendingOutcome entry{std::move(sessionId), std::move(outcome)};
    auto delivering = deliver(clientFactory_, entry);
    const Delivery delivery = co_await std::move(delivering);
    // An accepted outcome needs no storing and a refused one would be refused again, so neither
    // enters the list.
    if (delivery == Delivery::deferred) append(*store, std::move(entry));
}

QFuture<void> OutcomeOutbox::drain() {
    // Two completions are needed: asked carries the error to this caller, while link completes in
    // either case so that a failed drain does not stop those queued behind it.
    SharedCompletion<void> asked;
    SharedCompletion<void> link;
    const QFuture<void> previous = drainTail();
    // The tail is replaced before the drain starts, so a drain asked for meanwhile queues behind
    // this one.
    drainTail() = link.future();
    detach(runDrain(previous, store_, clientFactory_,
                    [asked, link](std::exception_ptr error) mutable {
                        link.complete();
                        if (error) asked.fail(error);
                        else asked.complete();
                    }),
           "outcome_outbox");
    return asked.future();
}

QCoro::Task<void> OutcomeOutbox::runDrain(QFuture<void> previous, std::shared_ptr<PreferenceStore> store,
                                          AlignmentClientFactory factory,
                                          std::function<void(std::exception_ptr)> done) {
    co_await previous;
    std::exception_ptr failure;
    try {
        // The loop runs over the list as it was at the start; outcomes appended during the awaits
        // wait for the next drain.
        for (const PendingOutcome& entry : read(*store)) {
            auto delivering = deliver(factory, entry);
            const Delivery delivery = co_await std::move(delivering);
            // Each entry is removed right after its delivery, so an interruption later in the loop
            // does not send it again. A refused store write throws and ends this pass.
            if (delivery != Delivery::deferred) removeMatching(*store, entry);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // This must be reached after a failure as well, since the next drain waits for the link it
    // completes.
    done(failure);
}

// Failures become a result instead of an exception. Parameters are taken by value because the
// coroutine outlives the call's arguments while suspended.
QCoro::Task<OutcomeOutbox::Delivery> OutcomeOutbox::deliver(AlignmentClientFactory factory, PendingOutcome entry) {
    std::exception_ptr failure;
    try {
        // A missing factory or client counts as deferred, so the outcome is kept.
        if (!factory) throw std::runtime_error("no client factory");
        auto making = factory();
        const std::shared_ptr<AiAlignmentApiClient> client = co_await std::move(making);
        if (!client) throw std::runtime_error("the client factory gave no client");
        auto submitting = client->submitOutcome(entry.sessionId, entry.outcome);
        co_await std::move(submitting);
        co_return Delivery::accepted;
    } catch (const AiApiException& error) {
        const std::optional<int>& status = error.statusCode();
        // A 422 is final and drops the outcome; a 429, a 500 or an error without a status falls
        // through to deferred.
        if (status && *status >= 400 && *status <= 499 && !kRetriedClientStatuses.count(*status)) {
            qWarning().noquote() << "outcome_discarded (" + entry.sessionId + "): " + error.text();
            co_return Delivery::refused;
        }
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    qWarning().noquote() << "outcome_deferred (" + entry.sessionId + "): " + messageOf(failure);
    co_return Delivery::deferred;
}

std::vector<PendingOutcome> OutcomeOutbox::pending() const { return read(*store_); }

std::vector<PendingOutcome> OutcomeOutbox::read(PreferenceStore& store) {
    std::vector<PendingOutcome> entries;
    const std::optional<nlohmann::json> stored = store.getJson(kOutboxPreference);
    if (!stored) return entries;
    // The list may be held as a text or as a JSON value; both are brought to text so that one
    // parser and one backup path serve them.
    const std::string raw = stored->is_string() ? stored->get<std::string>() : stored->dump();
    const auto list = parseJsonOrDiscarded(raw);
    if (list.is_discarded() || !list.is_array()) {
        qWarning().noquote() << "outcome_outbox_unreadable: " +
                                    QString(list.is_discarded() ? "the stored list is not JSON"
                                                                : "the stored value is not a JSON list");
        // The unreadable content is copied aside before the empty list is returned, because the
        // next save replaces or removes the original.
        if (!store.setString(kCorruptPreference, raw))
            qWarning().noquote() << "outcome_outbox_unreadable: the copy could not be written";
        return entries;
    }
    for (const nlohmann::json& element : list) {
        // Elements skipped in this loop disappear from the store at the next save, which writes
        // only the entries returned here.
        if (!element.is_object()) continue;
        PendingOutcome entry;
        entry.sessionId = jsonText(jsonField(element, "sessionId")).value_or(QString());
        const nlohmann::json& outcome = jsonField(element, "outcome");
        if (entry.sessionId.isEmpty()) {
            qWarning().noquote() << "outcome_discarded (sem sessionId)";
            continue;
        }
        // Only objects are ever written; any other value could never be matched for removal.
        if (!outcome.is_null() && !outcome.is_object()) {
            qWarning().noquote() << "outcome_discarded (" + entry.sessionId + "): the stored outcome is not an object";
            continue;
        }
        // A null outcome becomes an empty object, the same way on every read, so removeMatching()
        // still finds the entry.
        entry.outcome = outcome.is_null() ? nlohmann::json::object() : outcome;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void OutcomeOutbox::save(PreferenceStore& store, const std::vector<PendingOutcome>& entries) {
    bool written = false;
    if (entries.empty()) {
        // An empty list is stored as no key at all.
        written = store.remove(kOutboxPreference);
    } else {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const PendingOutcome& entry : entries) list.push_back(entry.toJson());
        written = store.setString(kOutboxPreference, list.dump());
    }
    if (!written) throw std::runtime_error("outcome outbox: the preference store refused the write");
}

// The list is read afresh, so what others added meanwhile stays.
void OutcomeOutbox::append(PreferenceStore& store, PendingOutcome entry) {
    std::vector<PendingOutcome> entries = read(store);
    entries.push_back(std::move(entry));
    if (entries.size() > static_cast<std::size_t>(kCapacity)) {
        const std::size_t dropped = entries.size() - kCapacity;
        // New entries go to the end, so the oldest are at the front and go first; one entry over
        // capacity drops one.
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(dropped));
        qWarning().noquote() << "outcome_outbox_overflow: " + QString::number(dropped) +
                                    " desfecho(s) mais antigo(s) descartado(s)";
    }
    save(store, entries);
}

void OutcomeOutbox::removeMatching(PreferenceStore& store, const PendingOutcome& entry) {
    // Entries have no id, so they are matched by their serialised text. nlohmann::json sorts
    // object keys, which gives equal outcomes equal text; identical duplicates are removed
    // together.
    const std::string text = entry.toJson().dump();
    std::vector<PendingOutcome> entries = read(store);
    std::erase_if(entries, [&](const PendingOutcome& stored) { return stored.toJson().dump() == text; });
    save(store, entries);
}

}  // namespace quorvalen
