#pragma once

#include <QString>
#include <stdexcept>

namespace quorvalen {

// A stored profile value of the wrong JSON type, or a missing required value.
class SoundProfileTypeError : public std::runtime_error {
public:
    explicit SoundProfileTypeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Stored profile text that does not parse: invalid JSON or an unreadable date.
class SoundProfileFormatError : public std::runtime_error {
public:
    explicit SoundProfileFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace quorvalen
