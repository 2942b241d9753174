#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "screens/kivo_dj/widgets/kivo_steppable.h"

namespace quorvalen {

class FrameAnimation;

// The open padlock: held for one second by one pointer inside its 48 x 48 square, it locks.
// Keyboard and accessibility activation lock at once.
class OpenPadlock : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kHold{1000};
    OpenPadlock(KivoTouchLock& lock, Scheduler& scheduler, QWidget* parent = nullptr);
    ~OpenPadlock() override;

    double held() const;
    std::optional<int> heldPointer() const { return heldPointer_; }
    bool focusHighlight() const { return focusHighlight_; }
    void activate();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    static constexpr int kMouse = -1;
    void down(int pointer);
    void moved(int pointer, const QPointF& at);
    void drop(int pointer);
    void complete();

    QPointer<KivoTouchLock> lock_;
    Scheduler& scheduler_;
    FrameAnimation* held_;
    TimerHandle completion_;
    std::optional<int> heldPointer_;
    bool focusHighlight_ = false;
    bool locking_ = false;
};

// The unlock rail: the thumb dragged all the way and let go unlocks; arrow keys and accessibility
// increase step it to the end in four steps.
class UnlockRail : public QWidget, public KivoSteppable {
    Q_OBJECT
public:
    static constexpr Millis kSpan{200};
    UnlockRail(KivoTouchLock& lock, double railLength, double height, Scheduler& scheduler, QWidget* parent = nullptr);

    bool isTextShown() const { return railLength_ >= 240; }
    double thumbWidth() const { return isTextShown() ? 64 : 48; }
    double travel() const { return railLength_ - 8 - thumbWidth(); }
    static int percentOf(int steps);
    double travelled() const;
    int steps() const { return steps_; }
    QRectF thumbRect() const;
    // The spoken value of the rail, "50%" or "50 %" by language.
    QString valueText(int steps) const;
    void step(bool forward);
    void goBack();
    void assistiveStep(int direction) override { step(direction > 0); }
    // No step back from the start.
    bool assistiveOffers(int direction) const override { return direction > 0 || steps_ > 0; }
    QString assistiveValue() const override { return valueText(steps_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void dragBy(double dx);
    void letGo();
    void announce();

    QPointer<KivoTouchLock> lock_;
    double railLength_;
    double height_;
    FrameAnimation* travelled_;
    int steps_ = 0;
    bool focusHighlight_ = false;
    std::optional<double> dragX_;
};

// The pill under the lock control while the lock's reminder is raised; it takes no touches.
class ReminderPill : public QWidget {
    Q_OBJECT
public:
    explicit ReminderPill(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Keeps the reminder pill above the window's content, 10 px under the control's bottom-left corner.
class WithReminder : public QWidget {
    Q_OBJECT
public:
    WithReminder(KivoTouchLock& lock, QWidget* control, QWidget* parent = nullptr);
    ~WithReminder() override;
    ReminderPill* pill() const { return pill_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<KivoTouchLock> lock_;
    QPointer<ReminderPill> pill_;
    QPointer<QWidget> overlayParent_;
};

// The lock control: the open padlock while unlocked, the unlock rail while locked, with the reminder
// pill under it.
class KivoLockButton : public QWidget {
    Q_OBJECT
public:
    KivoLockButton(KivoTouchLock& lock, double railLength, double height, Scheduler& scheduler, QWidget* parent = nullptr);
    QWidget* control() const { return control_; }
    WithReminder* reminder() const { return reminder_; }

private:
    void follow();

    QPointer<KivoTouchLock> lock_;
    double railLength_;
    double height_;
    Scheduler& scheduler_;
    QWidget* holder_;
    QWidget* control_ = nullptr;
    WithReminder* reminder_;
};

}  // namespace quorvalen
