#pragma once

#include <stdexcept>

namespace quorvalen {

// A value of the wrong JSON type where a model reads a number or a list.
class ModelTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A nested object whose shape the model cannot use.
class ModelFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quorvalen
