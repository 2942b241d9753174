/*
 * Turns the set of chosen modules into widgets for the desk's slots. The layout state says what is
 * chosen, the catalogue narrows that to the specs allowed in a slot, and buildSlot picks the
 * arrangement: a framed panel per deck, a column for the middle, or a single bare module. The
 * choice is read anew on each call, so widgets already built do not follow a later change; the
 * slot has to be built again.
 */
#include "screens/kivo_dj/modules/kivo_modular_slots.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "screens/kivo_dj/modules/module_panel.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"

namespace quorvalen {

namespace {
constexpr int kGap = 8;
constexpr int kRowHeight = 48;
constexpr int kHeadphonesHeight = 64;
}  // namespace

KivoModularSlots::KivoModularSlots(const KivoModuleCatalog& catalog, KivoLayoutState& layout,
                                   HiddenDeckBuilder buildHiddenDeck, PhonePagesBuilder buildPhonePages)
    : catalog_(catalog),
      layout_(layout),
      buildHiddenDeck_(std::move(buildHiddenDeck)),
      buildPhonePages_(std::move(buildPhonePages)) {}

QList<const KivoModuleSpec*> KivoModularSlots::enabledIn(KivoModuleSlot slot) const {
    return catalog_.enabledIn(layout_.modules(), slot);
}

QWidget* KivoModularSlots::buildSlot(QWidget* context, KivoModuleSlot slot) const {
    const QList<const KivoModuleSpec*> enabled = enabledIn(slot);
    // Past this check the list has at least one entry, which the call to first() below relies on.
    if (enabled.isEmpty()) return nullptr;
    switch (slot) {
        case KivoModuleSlot::aboveDeckA: return deckPanel(context, DeckId::a, enabled);
        case KivoModuleSlot::aboveDeckB: return deckPanel(context, DeckId::b, enabled);
        case KivoModuleSlot::aboveMiddle: return middle(context, enabled);
        case KivoModuleSlot::besideVinhetas:
        case KivoModuleSlot::topBar: break;
    }
    // One module only may stand there; it comes unframed.
    return enabled.first()->buildModule(context, std::nullopt);
}

QWidget* KivoModularSlots::buildPhoneBottomPages(QWidget* context) const {
    const QSet<KivoModule>& chosen = layout_.modules();
    // A chosen module may have no spec in the catalogue, so a choice that is not empty is not
    // enough. If hotCues alone is chosen and the catalogue lacks it, the result is null.
    const bool held = std::any_of(chosen.begin(), chosen.end(), [this](KivoModule m) { return catalog_.has(m); });
    return held ? buildPhonePages_(context) : nullptr;
}

QWidget* KivoModularSlots::deckPanel(QWidget* context, DeckId deck, const QList<const KivoModuleSpec*>& enabled) const {
    // The panel's rows from top to bottom. A module allowed above the decks must also be listed
    // here, or deckPanel leaves it out without any error.
    static const QList<QList<KivoModule>> groups = {{KivoModule::hotCues},
                                                    {KivoModule::loop, KivoModule::tempoAndKey},
                                                    {KivoModule::gain, KivoModule::filter}};
    // Made under the context all along, so that every module finds its language.
    auto* framed = new ModulePanel(new QWidget, 10, context);
    QWidget* column = framed->content();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    bool stretches = false;
    for (const QList<KivoModule>& group : groups) {
        // Members keep the order of enabled, which is module order, so loop stands left of
        // tempoAndKey whatever order the group lists them in.
        QList<const KivoModuleSpec*> members;
        for (const KivoModuleSpec* spec : enabled)
            if (group.contains(spec->module)) members.append(spec);
        if (members.isEmpty()) continue;
        // Hot cues get no fixed-height row: they take all the height the other rows leave.
        if (group.first() == KivoModule::hotCues) {
            layout->addWidget(members.first()->buildModule(context, deck), 1);
            stretches = true;
            continue;
        }
        auto* row = new QWidget(column);
        row->setFixedHeight(kRowHeight);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(kGap);
        // Equal stretch shares the row's width: two modules get equal shares, a lone one the whole
        // row. addWidget also makes the row the module's parent.
        for (const KivoModuleSpec* spec : members) rowLayout->addWidget(spec->buildModule(context, deck), 1);
        layout->addWidget(row);
    }
    // Without hot cues nothing else takes up the spare height, so this keeps the rows at the top.
    // With gain alone chosen, the panel is one 48 pixel row with empty space below.
    if (!stretches) layout->addStretch(1);
    return framed;
}

QWidget* KivoModularSlots::middle(QWidget* context, const QList<const KivoModuleSpec*>& enabled) const {
    auto* column = new QWidget(context);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    // In module order the equalizer comes before the headphones, so it stands above them. The
    // headphones panel keeps its fixed height and the equalizer's panel stretches over the rest.
    for (const KivoModuleSpec* spec : enabled) {
        if (spec->module == KivoModule::headphones) {
            auto* panel = new ModulePanel(spec->buildModule(context, std::nullopt), 8, column);
            panel->setFixedHeight(kHeadphonesHeight);
            layout->addWidget(panel);
        } else {
            layout->addWidget(new ModulePanel(spec->buildModule(context, std::nullopt), 10, column), 1);
        }
    }
    return column;
}

}  // namespace quorvalen
