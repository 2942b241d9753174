#pragma once

#include <QHashFunctions>
#include <QString>
#include <array>
#include <optional>

namespace quorvalen {

// The processor's audio inputs; the value is the wire code.
enum class InputSource { custom = 0, rca = 1, bluetooth = 2, optical = 3 };

inline constexpr std::array<InputSource, 4> kInputSources{InputSource::custom, InputSource::rca,
                                                          InputSource::bluetooth, InputSource::optical};

inline int inputSourceCode(InputSource source) { return static_cast<int>(source); }
inline size_t qHash(InputSource source, size_t seed = 0) { return ::qHash(inputSourceCode(source), seed); }
// "custom", "rca", "bluetooth", "optical".
QString inputSourceName(InputSource source);
// "InputSource.rca" and so on.
QString inputSourceText(InputSource source);
std::optional<InputSource> inputSourceFromName(const QString& name);
std::optional<InputSource> inputSourceFromCode(int code);

}  // namespace quorvalen
