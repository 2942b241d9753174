#pragma once

#include <QCoro/QCoroTask>
#include <QSet>

#include "screens/kivo_dj/modules/kivo_module.h"

namespace quorvalen {

class PreferenceStore;

// The modules chosen for the desk, stored under "kivo_dj.modules.v1" as a list of names.
class KivoModuleChoiceStore {
public:
    static constexpr const char* kKey = "kivo_dj.modules.v1";
    // A missing or non-list value gives the empty set; unknown names are ignored.
    static QCoro::Task<QSet<KivoModule>> load(PreferenceStore& preferences);
};

}  // namespace quorvalen
