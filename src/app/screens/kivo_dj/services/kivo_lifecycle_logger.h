#pragma once

#include <QObject>
#include <functional>

#include "screens/kivo_dj/services/kivo_session_mark.h"

namespace quorvalen {

class KivoEngine;

// The lifecycle state of a Qt application state: hidden and suspended are the background states.
KivoLifecycleState kivoLifecycleStateFor(Qt::ApplicationState state);

// Notes every application lifecycle change on the engine ("app_" + the state's name, the time in UTC)
// and hands it to the session mark. Follows Qt's application state and quit (detached).
class KivoLifecycleLogger : public QObject {
    Q_OBJECT
public:
    using LifecycleChange = std::function<void(KivoLifecycleState, KivoTime)>;

    KivoLifecycleLogger(KivoEngine& engine, LifecycleChange onChange, KivoClock clock = kivoSystemClock());
    ~KivoLifecycleLogger() override;

    void handle(KivoLifecycleState state);
    // Stops following the application; idempotent.
    void dispose();

private:
    KivoEngine& engine_;
    LifecycleChange onChange_;
    KivoClock clock_;
    QMetaObject::Connection stateChanges_;
    QMetaObject::Connection quitting_;
};

}  // namespace quorvalen
