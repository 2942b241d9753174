/*
 * Stands in for the real action invoker in tests: requests are written down and answers come from
 * fields the test fills in. Requests change none of those answers, so after turnOn a test must set
 * the on map itself if isOn is to report true. Availability and published positions are checked
 * against the real catalogue, and rounding is the production one.
 */
#pragma once

#include <QSet>
#include <QStringList>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "screens/kivo_dj/controllers/kivo_action_catalog.h"
#include "screens/kivo_dj/controllers/kivo_action_invoker.h"
#include "screens/kivo_dj/controllers/production_kivo_action_invoker.h"

namespace quorvalen::testing {

// An invoker that records what it is asked, publishes the positions and states the test sets and
// keeps the refusal callbacks for the test to call. Every catalogue action is available unless listed.
class RecordingInvoker final : public KivoActionInvoker {
public:
    QSet<QString> unavailable;
    std::map<QString, double> published;
    std::map<QString, bool> on;
    std::vector<std::pair<QString, double>> positions;
    QStringList calls;
    std::vector<int> scrolls;
    std::vector<Refusal> refusals;

    bool availableNow(const QString& id) override { return KivoActionCatalog::byId(id) && !unavailable.contains(id); }
    void begin(const QString& id, Refusal refused) override { record("begin " + id, std::move(refused)); }
    void end(const QString& id) override { calls << "end " + id; }
    void turnOn(const QString& id, Refusal refused) override { record("on " + id, std::move(refused)); }
    void turnOff(const QString& id, Refusal refused) override { record("off " + id, std::move(refused)); }
    // Looking up an id the test has not set adds it to the map as false, so unknown ids read as
    // off.
    bool isOn(const QString& id) override { return on[id]; }
    void setPosition(const QString& id, double position) override { positions.emplace_back(id, position); }
    // An id outside the catalogue throws, so a mistyped one fails loudly. A known id with no
    // position set reads as 0.
    double publishedPosition(const QString& id) override {
        if (!KivoActionCatalog::byId(id)) throw std::logic_error("unknown action");
        return published[id];
    }
    double quantize(const QString& id, double position) override {
        return ProductionKivoActionInvoker::quantizeFor(id, position);
    }
    void scroll(int steps) override { scrolls.push_back(steps); }

private:
    // Keeps the two lists in step for begin, on and off. The end call adds to calls alone, so
    // after "begin x", "end x", "on y" the refusal of "on y" is refusals[1] while its text is
    // calls[2].
    void record(const QString& call, Refusal refused) {
        calls << call;
        refusals.push_back(std::move(refused));
    }
};

}  // namespace quorvalen::testing
