/*
 * Keeps the set of chosen modules as a JSON array of names in the preference store. Both loads end
 * in chosenIn(), which skips entries it cannot use; the one that takes an opener also turns an
 * exception into the empty set, while the other passes it on to whoever awaits the task.
 */
#include "screens/kivo_dj/modules/kivo_module_choice_store.h"

#include <QDebug>
#include <exception>

#include "core/storage/preference_store.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {

QSet<KivoModule> chosenIn(const PreferenceStore& preferences) {
    QSet<KivoModule> chosen;
    const std::optional<nlohmann::json> value = preferences.getJson(KivoModuleChoiceStore::kKey);
    if (!value || !value->is_array()) return chosen;
    for (const nlohmann::json& entry : *value) {
        if (!entry.is_string()) continue;
        if (auto module = kivoModuleFromStoredName(QString::fromStdString(entry.get<std::string>())))
            chosen.insert(*module);
    }
    return chosen;
}

}  // namespace

QCoro::Task<QSet<KivoModule>> KivoModuleChoiceStore::load(PreferenceStore& preferences) {
    co_return chosenIn(preferences);
}

QCoro::Task<QSet<KivoModule>> KivoModuleChoiceStore::load(StoreOpener open) {
    try {
        // An empty opener and one that gives null both reach the throw below, so they are logged
        // like a failed read.
        std::shared_ptr<PreferenceStore> preferences = open ? open() : nullptr;
        if (!preferences) throw KivoStateError(QStringLiteral("no preference store"));
        co_return chosenIn(*preferences);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Kivo DJ module choice could not be read: ") +
                                    errorTextOf(std::current_exception());
    }
    co_return QSet<KivoModule>{};
}

bool KivoModuleChoiceStore::save(PreferenceStore& preferences, const QSet<KivoModule>& chosen) {
    nlohmann::json names = nlohmann::json::array();
    // Walking kKivoModules instead of the set gives a fixed order, since QSet iterates in no
    // defined one.
    for (KivoModule module : kKivoModules)
        if (chosen.contains(module)) names.push_back(kivoModuleStoredName(module).toStdString());
    return preferences.setJson(kKey, std::move(names));
}

}  // namespace quorvalen
