/*
 * Describes the equalizer, gain and filter modules as specs whose closures make the widgets on
 * demand: the module itself, its phone page and its deck-sheet tab. No widget is made while the
 * specs are put together. The closures share the mixer controller and the listenable reading taken
 * from the mixer part, so both must live as long as a spec may still be used. Gain and filter fill
 * the same phone page class and differ only in the title and the fader function they hand it.
 */
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/modules/kivo_phone_deck_faders.h"
#include "screens/kivo_dj/modules/specs/kivo_module_specs.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/widgets/kivo_eq_module.h"
#include "screens/kivo_dj/widgets/kivo_eq_tab.h"
#include "screens/kivo_dj/widgets/kivo_filter_gain_views.h"
#include "screens/kivo_dj/widgets/kivo_mixer_fader.h"

namespace quorvalen {

namespace {

QString gainTitle(const AppLocalizations& t) { return t.pick("Gain", "Ganancia", "Ganho"); }
QString filterTitle(const AppLocalizations& t) { return t.pick("Filter", "Filtro", "Filtro"); }

}  // namespace

// Same name as the overload it calls, but no recursion: the inner call starts with the controller,
// so the argument types select the other function.
KivoMixerFader* gainFader(QWidget* context, MixerController& mixer, const MixerReading& reading, DeckId deck) {
    KivoMixerFader* fader = gainFader(mixer, deck, reading.channel(deck).gain, Qt::Horizontal, context);
    // Sets the same object name as the gain module uses for this deck, so a lookup by name works
    // on the phone page too.
    fader->setObjectName(KivoGainModule::faderKey(deck));
    return fader;
}

// Here both overloads take four arguments and only their type order tells them apart; keep the
// context first in this one.
KivoMixerFader* filterFader(QWidget* context, MixerController& mixer, const MixerReading& reading, DeckId deck) {
    KivoMixerFader* fader = filterFader(mixer, deck, reading.channel(deck).filter, context);
    fader->setObjectName(KivoFilterModule::faderKey(deck));
    return fader;
}

QList<KivoModuleSpec> kivoMixerSpecs(KivoMixerPart& part) {
    // Capturing these two by reference binds the closures to the objects behind them, not to the
    // local names, so the closures stay valid after this function returns.
    MixerController& mixer = part.controller();
    ListenableValue<MixerReading>& reading = part.mixerReading();

    KivoModuleSpec eq = KivoModuleSpec::withNormalCard(KivoModule::equalizer,
                                  [](const AppLocalizations& t) { return t.pick("Equalizer", "Ecualizador", "Equalizador"); });
    // The optional deck goes through as it is, while gain and filter first turn it into a list
    // with kivoDecksShown.
    eq.buildModule = [&mixer, &reading](QWidget* context, std::optional<DeckId> deck) -> QWidget* {
        return new KivoEqModule(mixer, reading, deck, context);
    };
    eq.buildPhonePage = [&mixer, &reading](QWidget* context, std::optional<DeckId> deck) -> QWidget* {
        return new KivoEqCutsPage(mixer, reading, deck, context);
    };
    eq.buildSheetTab = [&mixer, &reading](QWidget* context, DeckId deck) -> QWidget* {
        return new KivoEqTab(mixer, reading, deck, context);
    };

    KivoModuleSpec gain = KivoModuleSpec::withNormalCard(KivoModule::gain, gainTitle);
    gain.buildModule = [&mixer, &reading](QWidget* context, std::optional<DeckId> deck) -> QWidget* {
        return new KivoGainModule(mixer, reading, kivoDecksShown(deck), context);
    };
    gain.buildPhonePage = [&mixer, &reading](QWidget* context, std::optional<DeckId> deck) -> QWidget* {
        return new KivoPhoneDeckFaders(reading, gainTitle, kivoDecksShown(deck),
                                       [&mixer](QWidget* under, const MixerReading& now, DeckId d) {
                                           return gainFader(under, mixer, now, d);
                                       },
                                       context);
    };
    gain.buildSheetTab = [&mixer, &reading](QWidget* context, DeckId deck) -> QWidget* {
        return new KivoGainTab(mixer, reading, deck, context);
    };

    KivoModuleSpec filter = KivoModuleSpec::withNormalCard(KivoModule::filter, filterTitle);
    filter.buildModule = [&mixer, &reading](QWidget* context, std::optional<DeckId> deck) -> QWidget* {
        return new KivoFilterModule(mixer, reading, kivoDecksShown(deck), context);
    };
    filter.buildPhonePage = [&mixer, &reading](QWidget* context, std::optional<DeckId> deck) -> QWidget* {
        return new KivoPhoneDeckFaders(reading, filterTitle, kivoDecksShown(deck),
                                       [&mixer](QWidget* under, const MixerReading& now, DeckId d) {
                                           return filterFader(under, mixer, now, d);
                                       },
                                       context);
    };
    filter.buildSheetTab = [&mixer, &reading](QWidget* context, DeckId deck) -> QWidget* {
        return new KivoFilterTab(mixer, reading, deck, context);
    };
    return {eq, gain, filter};
}

}  // namespace quorvalen
