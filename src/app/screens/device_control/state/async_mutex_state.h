#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QString>
#include <optional>

#include "screens/device_control/models/input_source.h"

namespace quorvalen {

// What a lock publishes: held or free, the holder's target and how many callers wait behind it.
template <typename T>
struct AsyncMutexState {
    bool held = false;
    std::optional<T> target;
    int waiting = 0;

    bool operator==(const AsyncMutexState& other) const = default;
};

QString asyncMutexTargetText(double target);
QString asyncMutexTargetText(const QString& target);
QString asyncMutexTargetText(InputSource target);

// "AsyncMutexState(livre)" when free, else "AsyncMutexState(target: …, waiting: n)".
template <typename T>
QString toString(const AsyncMutexState<T>& state) {
    if (!state.held) return QStringLiteral("AsyncMutexState(livre)");
    return QStringLiteral("AsyncMutexState(target: ") +
           (state.target ? asyncMutexTargetText(*state.target) : QStringLiteral("none")) +
           QStringLiteral(", waiting: ") + QString::number(state.waiting) + QLatin1Char(')');
}

template <typename T>
size_t qHash(const AsyncMutexState<T>& state, size_t seed = 0) {
    return state.target ? qHashMulti(seed, state.held, true, *state.target, state.waiting)
                        : qHashMulti(seed, state.held, false, state.waiting);
}

// The observable side of a lock's state: changed() fires only when the published state differs.
class AsyncMutexStateNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Stops publishing and drops every observer.
    void dispose();
    bool disposed() const { return disposed_; }

signals:
    void changed();

private:
    bool disposed_ = false;
};

template <typename T>
class AsyncMutexStateSource : public AsyncMutexStateNotifier {
public:
    const AsyncMutexState<T>& value() const { return value_; }
    void publish(AsyncMutexState<T> next) {
        if (disposed() || next == value_) return;
        value_ = std::move(next);
        emit changed();
    }

private:
    AsyncMutexState<T> value_;
};

}  // namespace quorvalen
