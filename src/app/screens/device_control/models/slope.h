#pragma once

#include <QHashFunctions>
#include <QString>

namespace quorvalen {

// A filter slope as the processor labels it on the wire ("OFF", "24DBLKR", ...).
class Slope {
public:
    Slope() : wire_(QStringLiteral("OFF")) {}
    explicit Slope(QString wire) : wire_(std::move(wire)) {}

    const QString& wire() const { return wire_; }
    bool isOff() const { return wire_ == QLatin1String("OFF"); }
    // Leading decimal digits directly followed by "DB"; 0 otherwise.
    int dbPerOctave() const;
    QString familyLabel() const;
    QString label() const;

    bool operator==(const Slope& other) const { return wire_ == other.wire_; }

private:
    QString wire_;
};

inline size_t qHash(const Slope& slope, size_t seed = 0) { return qHash(slope.wire(), seed); }

}  // namespace quorvalen
