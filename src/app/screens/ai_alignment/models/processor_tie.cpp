/*
 * Holds the state table that follows the processor connection through a session. A dropped
 * connection runs connected, lost, resuming and back to connected, and the names serve the error
 * text for a refused pair.
 */
#include "screens/ai_alignment/models/processor_tie.h"

namespace quorvalen {

QString nameOf(ProcessorTie tie) {
    switch (tie) {
    case ProcessorTie::none: return "none";
    case ProcessorTie::connected: return "connected";
    case ProcessorTie::lost: return "lost";
    case ProcessorTie::resuming: return "resuming";
    }
    return {};
}

QString nameOf(ProcessorTieEvent event) {
    switch (event) {
    case ProcessorTieEvent::connectionUp: return "connectionUp";
    case ProcessorTieEvent::connectionDown: return "connectionDown";
    case ProcessorTieEvent::resumed: return "resumed";
    case ProcessorTieEvent::sessionClosed: return "sessionClosed";
    }
    return {};
}

ProcessorTie after(ProcessorTie tie, ProcessorTieEvent event) {
    using T = ProcessorTie;
    using E = ProcessorTieEvent;
    switch (tie) {
    case T::none:
        if (event == E::connectionUp) return T::connected;
        if (event == E::sessionClosed) return T::none;
        break;
    case T::connected:
        if (event == E::connectionDown) return T::lost;
        // Closing the session leaves the connection standing, so the state does not change.
        if (event == E::sessionClosed) return T::connected;
        break;
    case T::lost:
        if (event == E::connectionUp) return T::resuming;
        // With the session gone there is nothing to resume, so the next connectionUp leads to
        // connected and not to resuming.
        if (event == E::sessionClosed) return T::none;
        break;
    case T::resuming:
        if (event == E::connectionDown) return T::lost;
        // Either event ends the wait: the resume is done, or no session is left to resume.
        if (event == E::resumed || event == E::sessionClosed) return T::connected;
        break;
    }
    // Each break above lands here, for example connectionDown while the tie is none.
    throw ProcessorTieError(("ProcessorTie: " + nameOf(tie) + " does not accept " + nameOf(event)).toStdString());
}

}  // namespace quorvalen
