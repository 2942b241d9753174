/*
 * Converts input sources to and from names and wire codes. Both reverse lookups search
 * kInputSources using the forward conversions, so the two directions cannot disagree.
 */
#include "screens/device_control/models/input_source.h"

namespace quorvalen {

QString inputSourceName(InputSource source) {
    switch (source) {
        case InputSource::custom: return QStringLiteral("custom");
        case InputSource::rca: return QStringLiteral("rca");
        case InputSource::bluetooth: return QStringLiteral("bluetooth");
        case InputSource::optical: return QStringLiteral("optical");
    }
    // Reached only by a value cast from outside the enumerators; gives a null string.
    return {};
}

QString inputSourceText(InputSource source) { return QStringLiteral("InputSource.") + inputSourceName(source); }

std::optional<InputSource> inputSourceFromName(const QString& name) {
    for (InputSource source : kInputSources)
        if (inputSourceName(source) == name) return source;
    return std::nullopt;
}

// Searches instead of casting, so an unknown code such as 4 gives nullopt rather than an invalid
// enumerator.
std::optional<InputSource> inputSourceFromCode(int code) {
    for (InputSource source : kInputSources)
        if (inputSourceCode(source) == code) return source;
    return std::nullopt;
}

}  // namespace quorvalen
