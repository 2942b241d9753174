/*
 * Fills the top bar's set of factories with the lock, panic and limiter widgets, so the bar itself
 * need not know their classes. Each factory creates its widget under the parent it is handed.
 */
#include "screens/kivo_dj/top_bar/kivo_top_bar_parts.h"

#include "screens/kivo_dj/safety/kivo_limiter_face.h"
#include "screens/kivo_dj/safety/kivo_lock_button.h"
#include "screens/kivo_dj/safety/kivo_panic_button.h"

namespace quorvalen {

KivoTopBarParts kivoStandardTopBarParts(Scheduler& scheduler) {
    KivoTopBarParts parts;
    // Captures the scheduler by reference, so it must outlive the returned parts and every copy of
    // them.
    parts.lockControl = [&scheduler](KivoTouchLock& lock, double railLength, int size, QWidget* parent) -> QWidget* {
        return new KivoLockButton(lock, railLength, size, scheduler, parent);
    };
    parts.panicButton = [](KivoPanicForm form, std::function<void()> onPanic, std::function<void()> onResume,
                           QWidget* parent) -> QWidget* {
        return new KivoPanicButton(form, std::move(onPanic), std::move(onResume), parent);
    };
    parts.limiterFace = [](bool textForm, double reduction, std::function<void()> onTap, QWidget* parent) -> QWidget* {
        return new KivoLimiterFace(reduction, std::move(onTap), textForm ? KivoLimiterForm::text : KivoLimiterForm::icon,
                                   parent);
    };
    parts.setLimiterReduction = [](QWidget* face, double reduction) {
        // Updates the existing face in place; a widget of another class fails the cast and is left
        // unchanged.
        if (auto* limiter = qobject_cast<KivoLimiterFace*>(face)) limiter->bar()->setFraction(reduction);
    };
    return parts;
}

}  // namespace quorvalen
