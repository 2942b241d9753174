#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace quorvalen {

// One named section of a full read, as "E[…]" holds it.
struct FullReadSection {
    QString name;
    QString content;
    bool operator==(const FullReadSection& other) const = default;
};

// A full-read reader's answer: exactly one of value and fault is present.
template <typename T>
struct FullReadResult {
    std::optional<T> value;
    std::optional<QString> fault;

    static FullReadResult ok(T v) { return {std::move(v), std::nullopt}; }
    static FullReadResult failure(QString text) { return {std::nullopt, std::move(text)}; }
};

// Delay, gain and polarity of one channel, as a full read gives them.
struct GainDelayPolarity {
    double delayMs = 0;
    double gainDb = 0;
    bool polarityInverted = false;
    bool operator==(const GainDelayPolarity& other) const = default;
};

}  // namespace quorvalen
