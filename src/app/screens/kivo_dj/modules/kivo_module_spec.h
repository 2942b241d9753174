#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/modules/kivo_module.h"

namespace quorvalen {

class AppLocalizations;

enum class KivoModuleCardLook { normal, dimmed };

// Why a module's card is dimmed.
struct KivoModuleCardReason {
    LineIconKind icon;
    QString text;
    friend bool operator==(const KivoModuleCardReason&, const KivoModuleCardReason&) = default;
};

struct KivoModuleCardState {
    KivoModuleCardLook look = KivoModuleCardLook::normal;
    std::optional<KivoModuleCardReason> reason;
    static KivoModuleCardState usual() { return {}; }
    friend bool operator==(const KivoModuleCardState&, const KivoModuleCardState&) = default;
};

// How one module is built. Every builder gets the widget that asks and gives a new widget made under
// it (so that it speaks its language), which the caller then places. A per-deck module gets the deck of its slot,
// or none where it shows both decks.
struct KivoModuleSpec {
    using Builder = std::function<QWidget*(QWidget* context, std::optional<DeckId> deck)>;
    using SheetTabBuilder = std::function<QWidget*(QWidget* context, DeckId deck)>;
    // Calls the listener whenever the card state may have changed; gives what stops the calls.
    using Changes = std::function<std::function<void()>(std::function<void()> listener)>;

    KivoModule module;
    std::function<QString(const AppLocalizations&)> title;
    Builder buildModule;
    Builder buildPhonePage;
    SheetTabBuilder buildSheetTab;  // empty for shared modules
    std::function<KivoModuleCardState(QWidget* context)> cardState;
    Changes cardStateChanges;  // empty when the card never changes

    const KivoModulePlacement& placement() const { return kivoModulePlacement(module); }

    // A spec whose card always looks normal; the builders still to be set.
    static KivoModuleSpec withNormalCard(KivoModule module, std::function<QString(const AppLocalizations&)> title) {
        KivoModuleSpec spec;
        spec.module = module;
        spec.title = std::move(title);
        spec.cardState = [](QWidget*) { return KivoModuleCardState::usual(); };
        return spec;
    }
};

}  // namespace quorvalen
