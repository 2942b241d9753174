#pragma once

#include <QList>
#include <QSet>
#include <functional>
#include <map>

#include "screens/kivo_dj/layout/kivo_arrangement.h"
#include "screens/kivo_dj/modules/kivo_module_spec.h"

namespace quorvalen {

class EffectsController;
class KivoDeckFeaturesPart;
class KivoMixerPart;
class KivoOutputService;
class KivoSetRecorder;
class KivoTempoPart;
class KivoTouchLock;

// The specs of the modules the desk offers, in module order, at most one per module.
class KivoModuleCatalog {
public:
    // Two specs of one module throw KivoArgumentError "specs" "needs at most one spec per module".
    explicit KivoModuleCatalog(QList<KivoModuleSpec> specs);

    // The desk's catalogue: every module but hot cues, over the owners of their behaviour.
    struct Owners {
        KivoMixerPart& mixer;
        KivoTouchLock& touchLock;
        std::function<void()> openEffects;
        KivoDeckFeaturesPart& deckFeatures;
        KivoTempoPart& tempo;
        KivoOutputService& outputs;
        EffectsController& effects;
        KivoSetRecorder& setRecorder;
    };
    static KivoModuleCatalog fromOwners(const Owners& owners);

    const QList<KivoModuleSpec>& specs() const { return specs_; }
    bool has(KivoModule module) const;
    // A module not held throws KivoArgumentError "module" "is not in the catalog".
    const KivoModuleSpec& spec(KivoModule module) const;
    // The per-deck specs, one deck-sheet tab each.
    QList<const KivoModuleSpec*> submenuTabs() const;

    // The chosen specs, in module order, that may stand in the slot.
    QList<const KivoModuleSpec*> enabledIn(const QSet<KivoModule>& chosen, KivoModuleSlot slot) const;
    // Per region, the enclosing size of the chosen modules that may stand there.
    KivoModuleFootprint footprint(const QSet<KivoModule>& chosen) const;

private:
    QList<KivoModuleSpec> specs_;
    std::map<KivoModule, qsizetype> index_;
};

}  // namespace quorvalen
