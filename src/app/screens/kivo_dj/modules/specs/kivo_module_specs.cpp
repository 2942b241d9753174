/*
 * Turns the desk's owners into the module catalog: each function here wraps one owner in a spec,
 * and fromOwners joins them with the mixer specs. The closures hold references to the owners and
 * reach into them only when a widget or a card state is asked for, so the owners must outlive the
 * catalog and every copy of a spec. Modules that make sense for one deck only refuse a missing
 * deck, while their phone pages take whatever decks kivoDecksShown gives.
 */
#include "screens/kivo_dj/modules/specs/kivo_module_specs.h"

#include <QHBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/deck/loop_controls.h"
#include "screens/kivo_dj/fx/effects_widgets.h"
#include "screens/kivo_dj/modules/kivo_module_catalog.h"
#include "screens/kivo_dj/modules/specs/loop_pages.h"
#include "screens/kivo_dj/modules/specs/tempo_key_row.h"
#include "screens/kivo_dj/outputs/cue_controls.h"
#include "screens/kivo_dj/recording/set_record_button.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/services/kivo_output_service.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/widgets/kivo_eq_module.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"

namespace quorvalen {

namespace {

// The slot builders of the deck-column modules: they stand above one deck only.
DeckId requireDeck(std::optional<DeckId> deck, KivoModule module) {
    // Thrown when the builder runs, not when the spec is made, and names the module so the caller
    // at fault can be found.
    if (!deck) throw KivoArgumentError(QStringLiteral("deck"), kivoModuleName(module), QStringLiteral("needs a deck"));
    return *deck;
}

// Copies the decks, in their order, into the QList that CueModule takes; the loop page takes the
// result of kivoDecksShown directly.
QList<DeckId> deckListOf(std::optional<DeckId> deck) {
    QList<DeckId> decks;
    for (DeckId shown : kivoDecksShown(deck)) decks.append(shown);
    return decks;
}

}  // namespace

KivoModuleSpec kivoLoopSpec(KivoDeckFeaturesPart& features) {
    KivoModuleSpec spec = KivoModuleSpec::withNormalCard(KivoModule::loop, [](const AppLocalizations&) { return QStringLiteral("LOOP"); });
    // The loop of the deck is looked up on each build, after the check that there is a deck; the
    // phone page below needs no such check.
    spec.buildModule = [&features](QWidget* context, std::optional<DeckId> deck) -> QWidget* {
        return new LoopButtons(features.loop(requireDeck(deck, KivoModule::loop)), context);
    };
    spec.buildPhonePage = [&features](QWidget* context, std::optional<DeckId> deck) -> QWidget* {
        return new LoopPhonePage(features, kivoDecksShown(deck), context);
    };
    spec.buildSheetTab = [&features](QWidget* context, DeckId deck) -> QWidget* { return new LoopSheetTab(features, deck, context); };
    return spec;
}

KivoModuleSpec kivoTempoSpec(KivoTempoPart& tempo) {
    KivoModuleSpec spec = KivoModuleSpec::withNormalCard(KivoModule::tempoAndKey, [](const AppLocalizations& t) {
        return t.pick("Tempo and key", "Tempo y tono", "Andamento e tom");
    });
    spec.buildModule = [&tempo](QWidget* context, std::optional<DeckId> deck) -> QWidget* {
        return new TempoKeyRow(tempo, requireDeck(deck, KivoModule::tempoAndKey), context);
    };
    spec.buildPhonePage = [&tempo](QWidget* context, std::optional<DeckId> deck) -> QWidget* {
        auto* page = new QWidget(context);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // The row is made without a parent and gets the page as its parent through the layout.
        // That move reaches TempoKeyRow as a ParentChange and makes it refresh in its new place.
        // The equal stretch gives the decks equal widths.
        for (DeckId shown : kivoDecksShown(deck)) row->addWidget(new TempoKeyRow(tempo, shown), 1);
        return page;
    };
    spec.buildSheetTab = [&tempo](QWidget* context, DeckId deck) -> QWidget* { return tempoKeyTab(tempo, deck, context); };
    return spec;
}

KivoModuleSpec kivoCueSpec(KivoOutputService& service) {
    KivoModuleSpec spec = KivoModuleSpec::withNormalCard(KivoModule::headphones, [](const AppLocalizations& t) {
        return t.pick("Headphones", "Auriculares", "Fone");
    });
    spec.buildModule = [&service](QWidget* context, std::optional<DeckId> deck) -> QWidget* {
        return new CueModule(service, deckListOf(deck), context);
    };
    // Copies the builder as it is now, so it must stay below the assignment of buildModule; above
    // it, an empty function would be copied.
    spec.buildPhonePage = spec.buildModule;
    spec.buildSheetTab = [&service](QWidget* context, DeckId deck) -> QWidget* { return new CueTab(service, deck, context); };
    // Works out the look afresh from the service's current state at each call and keeps nothing.
    // No reason means the usual card; otherwise the card is dimmed with the same icon and text
    // that the cue widgets show.
    spec.cardState = [&service](QWidget* context) {
        const std::optional<CueReason> reason = cueOffReason(kivoTextsOf(context), service.state().value());
        if (!reason) return KivoModuleCardState::usual();
        return KivoModuleCardState{KivoModuleCardLook::dimmed, KivoModuleCardReason{reason->icon, reason->text}};
    };
    // Registers the listener and returns the function that takes it off again. Whoever subscribes
    // must call that function before anything the listener uses goes away, and while the service
    // still exists. The key is captured by value because the local is gone by then.
    spec.cardStateChanges = [&service](std::function<void()> listener) -> std::function<void()> {
        const int key = service.state().addListener(std::move(listener));
        return [&service, key] { service.state().removeListener(key); };
    };
    return spec;
}

// The module and the phone page each keep their own copy of openEffects. The deck is ignored, as
// the effects are not built per deck, and no sheet tab is set.
KivoModuleSpec kivoEffectsSpec(EffectsController& effects, KivoTouchLock& lock, std::function<void()> openEffects) {
    KivoModuleSpec spec =
        KivoModuleSpec::withNormalCard(KivoModule::effects, [](const AppLocalizations& t) { return t.pick("Effects", "Efectos", "Efeitos"); });
    spec.buildModule = [&effects, &lock, openEffects](QWidget* context, std::optional<DeckId>) -> QWidget* {
        return new EffectsModule(effects, lock, openEffects, EffectsModuleForm::tablet, context);
    };
    spec.buildPhonePage = [&effects, &lock, openEffects](QWidget* context, std::optional<DeckId>) -> QWidget* {
        return new EffectsPhonePage(effects, lock, openEffects, context);
    };
    return spec;
}

KivoModuleSpec kivoRecordSetSpec(KivoSetRecorder& recorder) {
    KivoModuleSpec spec = KivoModuleSpec::withNormalCard(KivoModule::recordSet, [](const AppLocalizations& t) {
        return t.pick("Record the set", "Grabar el set", "Gravar o set");
    });
    // Takes no notice of the deck: the one recorder serves the whole desk. The phone page reuses
    // this builder, and no sheet tab is set.
    spec.buildModule = [&recorder](QWidget* context, std::optional<DeckId>) -> QWidget* {
        return new SetRecordButton(recorder, SetRecordButton::Face::words, context);
    };
    spec.buildPhonePage = spec.buildModule;
    return spec;
}

// Gives eight specs: the three of the mixer, then loop, tempo, headphones, effects and recording.
// The list is moved into the catalog in that order, so a change of order here changes the order
// the catalog receives.
KivoModuleCatalog KivoModuleCatalog::fromOwners(const Owners& owners) {
    QList<KivoModuleSpec> specs = kivoMixerSpecs(owners.mixer);
    specs.append(kivoLoopSpec(owners.deckFeatures));
    specs.append(kivoTempoSpec(owners.tempo));
    specs.append(kivoCueSpec(owners.outputs));
    specs.append(kivoEffectsSpec(owners.effects, owners.touchLock, owners.openEffects));
    specs.append(kivoRecordSetSpec(owners.setRecorder));
    return KivoModuleCatalog(std::move(specs));
}

}  // namespace quorvalen
