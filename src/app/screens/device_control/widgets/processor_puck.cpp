/*
 * Keeps process-wide state in function-local statics, created on first use: the screens that want
 * the button hidden, the panel flag and two request counters. Changes to the screen list are
 * announced by raising a counter later from the event loop, and listeners then ask standsAside().
 * Opening the panel raises its counter at once.
 */
#include "screens/device_control/widgets/processor_puck.h"

#include <QCoreApplication>
#include <QTimer>
#include <vector>

namespace quorvalen {

namespace {
// Pointers serve only as identities and are never dereferenced. A screen must call comeBackFor()
// before it goes away, or standsAside() stays true.
std::vector<const QObject*>& screens() {
    static std::vector<const QObject*> list;
    return list;
}
bool& panelOpen() {
    static bool open = false;
    return open;
}
}  // namespace

void ProcessorPuck::standAsideFor(const QObject* screen) {
    auto& list = screens();
    // A screen counts once however often it asks, so one comeBackFor() is enough.
    if (std::find(list.begin(), list.end(), screen) != list.end()) return;
    list.push_back(screen);
    tellButtonWhenFrameEnds();
}

void ProcessorPuck::comeBackFor(const QObject* screen) {
    auto& list = screens();
    const auto found = std::find(list.begin(), list.end(), screen);
    if (found == list.end()) return;
    list.erase(found);
    tellButtonWhenFrameEnds();
}

bool ProcessorPuck::standsAside() { return !screens().empty(); }

void ProcessorPuck::openPanel() { panelRequests().setValue(panelRequests().value() + 1); }

ListenableValue<int>& ProcessorPuck::restRequests() {
    static ListenableValue<int> count(0);
    return count;
}

ListenableValue<int>& ProcessorPuck::panelRequests() {
    static ListenableValue<int> count(0);
    return count;
}

bool ProcessorPuck::isPanelOpen() { return panelOpen(); }

void ProcessorPuck::setPanelOpen(bool open) { panelOpen() = open; }

void ProcessorPuck::tellButtonWhenFrameEnds() {
    // The zero timer waits for the event loop, so when one screen replaces another in the same
    // handler, listeners see only the final list.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { restRequests().setValue(restRequests().value() + 1); });
}

}  // namespace quorvalen
