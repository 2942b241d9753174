#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <functional>
#include <memory>

#include "screens/kivo_dj/modules/kivo_module.h"

namespace quorvalen {

class PreferenceStore;

// The modules chosen for the desk, stored under "kivo_dj.modules.v1" as a list of names.
class KivoModuleChoiceStore {
public:
    static constexpr const char* kKey = "kivo_dj.modules.v1";
    using StoreOpener = std::function<std::shared_ptr<PreferenceStore>()>;

    // A missing or non-list value gives the empty set; unknown names are ignored.
    static QCoro::Task<QSet<KivoModule>> load(PreferenceStore& preferences);
    // Opens the store first. Whatever fails is logged ("Kivo DJ module choice could not be read: ")
    // and gives the empty set: the desk then starts without optional modules.
    static QCoro::Task<QSet<KivoModule>> load(StoreOpener open);
    // Stores the stored names of the chosen modules in module order; false when the store refused.
    static bool save(PreferenceStore& preferences, const QSet<KivoModule>& chosen);
};

}  // namespace quorvalen
