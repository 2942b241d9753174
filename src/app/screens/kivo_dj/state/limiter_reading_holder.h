#pragma once

#include <QObject>

#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

// The latest limiter reading; every reading set notifies, so a limiter that keeps acting at one
// level keeps its light on.
class LimiterReadingHolder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const LimiterReading& value() const { return value_; }
    void set(const LimiterReading& reading) {
        value_ = reading;
        emit changed();
    }

signals:
    void changed();

private:
    LimiterReading value_;
};

}  // namespace quorvalen
