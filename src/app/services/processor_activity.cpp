/*
 * Holds the current message, way out and request count in one shared object and signals when one
 * of them changes.
 */
#include "services/processor_activity.h"

namespace quorvalen {

ProcessorActivity& ProcessorActivity::instance() {
    // Never deleted, so it outlives the static objects destroyed at exit.
    static ProcessorActivity* activity = new ProcessorActivity;
    return *activity;
}

void ProcessorActivity::setMessage(std::optional<QString> message) {
    if (message == message_) return;
    message_ = std::move(message);
    emit messageChanged();
}

void ProcessorActivity::setWayOut(ProcessorActivityWayOutPtr wayOut) {
    if (wayOut == wayOut_) return;
    wayOut_ = std::move(wayOut);
    emit wayOutChanged();
}

int ProcessorActivity::explain() {
    const int previous = explanations_++;
    emit explanationsChanged();
    return previous;
}

}  // namespace quorvalen
