#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace quorvalen {

// A call made in a state where it cannot be served: a programming error of the caller.
class StateError : public std::logic_error {
public:
    explicit StateError(const QString& message) : std::logic_error(message.toStdString()) {}
};

// A value outside the range a call accepts: a programming error of the caller.
class RangeError : public std::out_of_range {
public:
    RangeError(QString name, const QString& message)
        : std::out_of_range((name + QStringLiteral(": ") + message).toStdString()), name_(std::move(name)) {}
    const QString& name() const { return name_; }

private:
    QString name_;
};

}  // namespace quorvalen
