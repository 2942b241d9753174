/*
 * Turns Qt's application state changes and quit signal into lifecycle states, and reports each
 * through handle to the engine's notes and to a callback. The logger keeps only a reference to the
 * engine, so the engine must exist for as long as handle can run.
 */
#include "screens/kivo_dj/services/kivo_lifecycle_logger.h"

#include <QGuiApplication>

#include "screens/kivo_dj/services/engine_note.h"
#include "screens/kivo_dj/services/kivo_engine.h"

namespace quorvalen {

KivoLifecycleState kivoLifecycleStateFor(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive:
            return KivoLifecycleState::resumed;
        case Qt::ApplicationInactive:
            return KivoLifecycleState::inactive;
        case Qt::ApplicationHidden:
            return KivoLifecycleState::hidden;
        case Qt::ApplicationSuspended:
            // Suspended shares the return below with any value outside the enum, so every input
            // yields a state.
            break;
    }
    return KivoLifecycleState::paused;
}

KivoLifecycleLogger::KivoLifecycleLogger(KivoEngine& engine, LifecycleChange onChange, KivoClock clock)
    : engine_(engine), onChange_(std::move(onChange)), clock_(std::move(clock)) {
    // Under a plain QCoreApplication, or with no application yet, the cast gives null and nothing
    // is followed; handle then runs only when called directly.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        stateChanges_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                                [this](Qt::ApplicationState state) { handle(kivoLifecycleStateFor(state)); });
        quitting_ = connect(app, &QCoreApplication::aboutToQuit, this, [this] { handle(KivoLifecycleState::detached); });
    }
}

KivoLifecycleLogger::~KivoLifecycleLogger() = default;

void KivoLifecycleLogger::handle(KivoLifecycleState state) {
    // Read once, so the note and the callback carry the same time.
    const KivoTime now = clock_();
    engine_.note(QString::fromLatin1(engine_note_code::appLifecyclePrefix) + kivoLifecycleName(state), kivoIsoUtc(now));
    if (onChange_) onChange_(state, now);
}

void KivoLifecycleLogger::dispose() {
    // Disconnecting an empty or already broken connection only returns false, so this may run
    // twice, or when nothing was ever connected.
    disconnect(stateChanges_);
    disconnect(quitting_);
}

}  // namespace quorvalen
