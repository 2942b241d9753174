#pragma once

#include <QPointer>
#include <QHash>
#include <QWidget>

#include "screens/kivo_dj/state/kivo_touch_lock.h"

namespace quorvalen {

// Silences one region of the desk while the touch lock holds: the child takes no touches and no
// focus (pointers down when it closes are cancelled), a hatch lies over it, and a touch raises the
// lock's reminder.
class KivoTouchLockGate : public QWidget {
    Q_OBJECT
public:
    KivoTouchLockGate(KivoTouchLock& lock, QWidget* child, QWidget* parent = nullptr);
    ~KivoTouchLockGate() override;

    QWidget* child() const { return child_; }
    // Follows another lock.
    void setLock(KivoTouchLock& lock);
    int pointersDown() const { return int(pointers_.size()); }

    // Whether a gate inside the content holds the lock: a route asks it before going back.
    static bool anyLockedUnder(const QWidget* content);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Hatch;
    void follow();
    void cancelPointers();

    QPointer<KivoTouchLock> lock_;
    QMetaObject::Connection lockConnection_;
    QWidget* child_;
    Hatch* hatch_;
    // The pointers down inside the gate, with the widget each went down on.
    QHash<int, QPointer<QWidget>> pointers_;
};

}  // namespace quorvalen
