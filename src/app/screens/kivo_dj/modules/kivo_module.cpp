#include "screens/kivo_dj/modules/kivo_module.h"

namespace quorvalen {

namespace {
constexpr const char* kStoredNames[] = {"equalizer", "gain",     "filter",     "effects",  "hotCues",
                                        "loop",      "tempoKey", "headphones", "recordSet"};
}

QString kivoModuleStoredName(KivoModule module) { return QLatin1String(kStoredNames[int(module)]); }

std::optional<KivoModule> kivoModuleFromStoredName(const QString& name) {
    for (KivoModule module : kKivoModules)
        if (name == QLatin1String(kStoredNames[int(module)])) return module;
    return std::nullopt;
}

}  // namespace quorvalen
