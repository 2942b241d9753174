#pragma once

#include <QPointer>
#include <QWidget>

#include "screens/kivo_dj/state/kivo_touch_lock.h"

namespace quorvalen {

// Silences one region of the desk while the touch lock holds: the child takes no touches and no
// focus (fingers down when it closes are cancelled), a hatch lies over it, and a touch raises the
// lock's reminder.
class KivoTouchLockGate : public QWidget {
    Q_OBJECT
public:
    KivoTouchLockGate(KivoTouchLock& lock, QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Hatch;
    void follow();

    QPointer<KivoTouchLock> lock_;
    QWidget* child_;
    Hatch* hatch_;
};

}  // namespace quorvalen
