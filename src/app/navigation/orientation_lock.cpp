/*
 * Keeps the set of screens that currently allow portrait and requests orientations by whether that
 * set is empty. Opening applies at once, while closing waits for a later event-loop pass.
 */
#include "navigation/orientation_lock.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

#include "navigation/system_chrome.h"

namespace quorvalen {

namespace {

QSet<const QObject*>& uprightScreens() {
    static QSet<const QObject*> screens;
    return screens;
}

// Reads the set when it runs, so a deferred call takes in screens opened since it was queued.
void applyPreferredOrientations() {
    if (uprightScreens().isEmpty())
        SystemChrome::setPreferredOrientations({DeviceOrientation::landscapeLeft, DeviceOrientation::landscapeRight});
    else
        SystemChrome::setPreferredOrientations(
            {DeviceOrientation::portraitUp, DeviceOrientation::landscapeLeft, DeviceOrientation::landscapeRight});
}

}  // namespace

void OrientationLock::openFor(const QObject* screen) {
    // Opens are not counted: a screen opened twice is closed by one closeFor().
    if (uprightScreens().contains(screen)) return;
    uprightScreens().insert(screen);
    applyPreferredOrientations();
}

void OrientationLock::closeFor(const QObject* screen) {
    if (!uprightScreens().remove(screen)) return;
    // After the next frame, so that a screen replacing this one can open first.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { applyPreferredOrientations(); });
}

bool OrientationLock::isOpenFor(const QObject* screen) { return uprightScreens().contains(screen); }

}  // namespace quorvalen
