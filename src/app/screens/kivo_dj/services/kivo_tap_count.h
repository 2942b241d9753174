#pragma once

#include <QObject>

namespace quorvalen {

// A listenable count. Callers keep its value from before a wait and compare after it.
class KivoTapCount : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int value() const { return value_; }
    void increment();
    // Stops notifying.
    void dispose() { disposed_ = true; }

signals:
    void changed(int value);

private:
    int value_ = 0;
    bool disposed_ = false;
};

}  // namespace quorvalen
