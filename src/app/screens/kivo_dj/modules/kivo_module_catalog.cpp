/*
 * Keeps the module specs sorted and answers which of them fit a given choice and slot. The
 * constructor sorts the list and indexes it by module; the queries then walk it in order, so their
 * results need no sorting. The pointers and references they return point into the catalogue's own
 * list, so the catalogue must outlive them.
 */
#include "screens/kivo_dj/modules/kivo_module_catalog.h"

#include <QStringList>
#include <algorithm>

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

KivoModuleCatalog::KivoModuleCatalog(QList<KivoModuleSpec> specs) {
    // Collected before the sort, so the error shows the modules in the order the caller gave them.
    QStringList given;
    for (const KivoModuleSpec& spec : specs) given.append(kivoModuleName(spec.module));
    std::stable_sort(specs.begin(), specs.end(),
                     [](const KivoModuleSpec& a, const KivoModuleSpec& b) { return int(a.module) < int(b.module); });
    for (qsizetype i = 0; i < specs.size(); ++i) {
        // emplace does not overwrite: for a module already indexed it reports false, which is how
        // a duplicate is found. The positions are those of the sorted list, so the index must be
        // filled after the sort.
        if (!index_.emplace(specs[i].module, i).second)
            throw KivoArgumentError(QStringLiteral("specs"), QLatin1Char('[') + given.join(QStringLiteral(", ")) + QLatin1Char(']'),
                                    QStringLiteral("needs at most one spec per module"));
    }
    specs_ = std::move(specs);
}

bool KivoModuleCatalog::has(KivoModule module) const { return index_.contains(module); }

const KivoModuleSpec& KivoModuleCatalog::spec(KivoModule module) const {
    auto found = index_.find(module);
    if (found == index_.end())
        throw KivoArgumentError(QStringLiteral("module"), kivoModuleName(module),
                                QStringLiteral("is not in the catalog"));
    return specs_[found->second];
}

QList<const KivoModuleSpec*> KivoModuleCatalog::submenuTabs() const {
    QList<const KivoModuleSpec*> tabs;
    for (const KivoModuleSpec& spec : specs_)
        if (spec.placement().scope == KivoModuleScope::perDeck) tabs.append(&spec);
    return tabs;
}

// A module that is chosen but has no spec here is skipped silently, unlike in spec(), which
// throws.
QList<const KivoModuleSpec*> KivoModuleCatalog::enabledIn(const QSet<KivoModule>& chosen, KivoModuleSlot slot) const {
    QList<const KivoModuleSpec*> enabled;
    for (const KivoModuleSpec& spec : specs_)
        if (chosen.contains(spec.module) && spec.placement().slotSet.contains(slot)) enabled.append(&spec);
    return enabled;
}

KivoModuleFootprint KivoModuleCatalog::footprint(const QSet<KivoModule>& chosen) const {
    auto region = [&](KivoModuleSlot slot) {
        // Width and height grow separately and are not added up: sizes of 340 x 170 and 340 x 214
        // give 340 x 214. A region with no enabled module stays 0 x 0.
        QSizeF size(0, 0);
        for (const KivoModuleSpec* spec : enabledIn(chosen, slot))
            size = QSizeF(std::max(size.width(), spec->placement().size.width()),
                          std::max(size.height(), spec->placement().size.height()));
        return size;
    };
    // One deck region stands for both, since the placement table allows its per-deck modules above
    // A and B alike.
    return {region(KivoModuleSlot::aboveDeckA), region(KivoModuleSlot::aboveMiddle),
            region(KivoModuleSlot::besideVinhetas), region(KivoModuleSlot::topBar)};
}

}  // namespace quorvalen
