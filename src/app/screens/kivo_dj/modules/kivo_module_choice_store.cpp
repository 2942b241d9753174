#include "screens/kivo_dj/modules/kivo_module_choice_store.h"

#include "core/storage/preference_store.h"

namespace quorvalen {

QCoro::Task<QSet<KivoModule>> KivoModuleChoiceStore::load(PreferenceStore& preferences) {
    QSet<KivoModule> chosen;
    const std::optional<nlohmann::json> value = preferences.getJson(kKey);
    if (!value || !value->is_array()) co_return chosen;
    for (const nlohmann::json& entry : *value) {
        if (!entry.is_string()) continue;
        if (auto module = kivoModuleFromStoredName(QString::fromStdString(entry.get<std::string>())))
            chosen.insert(*module);
    }
    co_return chosen;
}

}  // namespace quorvalen
