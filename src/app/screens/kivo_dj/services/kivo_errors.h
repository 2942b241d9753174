#pragma once

#include <exception>

#include <QString>
#include <stdexcept>

namespace quorvalen {

// A call in a state that cannot serve it: "KivoEngine used after dispose" and the like.
class KivoStateError : public std::logic_error {
public:
    explicit KivoStateError(const QString& message) : std::logic_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// An operation this engine does not offer.
class KivoUnsupportedError : public std::logic_error {
public:
    explicit KivoUnsupportedError(const QString& message) : std::logic_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A refused argument: its name, the value as given and why.
class KivoArgumentError : public std::invalid_argument {
public:
    KivoArgumentError(QString name, QString value, QString message)
        : std::invalid_argument(textOf(name, value, message).toStdString()),
          name_(std::move(name)), value_(std::move(value)), message_(std::move(message)) {}
    KivoArgumentError(QString name, double value, QString message)
        : KivoArgumentError(std::move(name), QString::number(value), std::move(message)) {}

    const QString& name() const { return name_; }
    const QString& value() const { return value_; }
    const QString& message() const { return message_; }

private:
    // "Invalid argument (name): message: value", the message left out when empty.
    static QString textOf(const QString& name, const QString& value, const QString& message) {
        if (message.isEmpty()) return QStringLiteral("Invalid argument (%1): %2").arg(name, value);
        return QStringLiteral("Invalid argument (%1): %2: %3").arg(name, message, value);
    }

    QString name_;
    QString value_;
    QString message_;
};

// The text of a caught error, for notes and logs.
inline QString errorTextOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace quorvalen
