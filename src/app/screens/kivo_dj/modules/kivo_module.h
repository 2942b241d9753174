#pragma once

#include <QSet>
#include <QString>
#include <optional>

namespace quorvalen {

// The desk's optional modules, in module order.
enum class KivoModule { equalizer, gain, filter, effects, hotCues, loop, tempoAndKey, headphones, recordSet };

inline constexpr KivoModule kKivoModules[] = {KivoModule::equalizer, KivoModule::gain,        KivoModule::filter,
                                             KivoModule::effects,   KivoModule::hotCues,     KivoModule::loop,
                                             KivoModule::tempoAndKey, KivoModule::headphones, KivoModule::recordSet};

inline size_t qHash(KivoModule module, size_t seed = 0) { return ::qHash(int(module), seed); }

// The stored name of a module ("tempoKey" for tempoAndKey), and back.
QString kivoModuleStoredName(KivoModule module);
std::optional<KivoModule> kivoModuleFromStoredName(const QString& name);

}  // namespace quorvalen
