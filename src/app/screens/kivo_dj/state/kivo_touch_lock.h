#pragma once

#include <QObject>
#include <functional>

namespace quorvalen {

// The desk's touch lock. Locking runs the lock action (the route closes the open panel).
class KivoTouchLock : public QObject {
    Q_OBJECT
public:
    explicit KivoTouchLock(std::function<void()> lockAction, QObject* parent = nullptr)
        : QObject(parent), lockAction_(std::move(lockAction)) {}

    bool locked() const { return locked_; }
    bool reminding() const { return reminding_; }

    void lock();
    void unlock();
    // A touch on the locked desk raises the reminder once until the next unlock.
    void remind();

signals:
    void changed();

private:
    std::function<void()> lockAction_;
    bool locked_ = false;
    bool reminding_ = false;
};

}  // namespace quorvalen
