/*
 * Builds a panel with one switch row per catalogue entry and keeps the rows in step with the
 * layout state. A tap goes to toggle(), which updates the layout and then stores the choice; the
 * rows are redrawn by refresh(), which runs when the layout reports a change or a module's card
 * state listener is called. The catalogue and the layout are held by reference, so both must
 * outlive the panel.
 */
#include "screens/kivo_dj/modules/kivo_module_chooser.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/modules/kivo_module_catalog.h"
#include "screens/kivo_dj/modules/kivo_module_choice_store.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"

namespace quorvalen {

namespace {
const QColor kChoiceOn = QColor::fromRgba(0xFF00FF88);
const QColor kChoiceQuiet = QColor::fromRgba(0xFF999999);
const QColor kChoiceDimmed = QColor::fromRgba(0xFF616161);

// A switch's face takes the whole width the switch is given (it centres its child at its size hint).
class ChoiceFace : public QWidget {
public:
    ChoiceFace() { setBackgroundRole(QPalette::Window); }  // texts then take their own colour, not the button's
    // Only the width is inflated; the height still comes from the row's own layout, so its texts
    // and icon decide it.
    QSize sizeHint() const override { return {4000, QWidget::sizeHint().height()}; }
};
}  // namespace

// The parts of one switch that refresh() updates. The pointers lead into the panel's widget tree,
// and the row deletes none of them.
struct KivoModuleChooser::Row {
    KivoModule module;
    KivoPressable* pressable = nullptr;
    LineIcon* icon = nullptr;
    QLabel* name = nullptr;
    QLabel* reason = nullptr;
    QLabel* state = nullptr;
};

QString KivoModuleChooser::switchKey(KivoModule module) {
    return QStringLiteral("kivoModuleChoice-") + kivoModuleName(module);
}

KivoModuleChooser::KivoModuleChooser(KivoStageForm form, const KivoModuleCatalog& catalog, KivoLayoutState& layout,
                                     std::shared_ptr<PreferenceStore> preferences, QWidget* parent)
    : KivoPanelFrame({form, LineIconKind::dashboard, {},
                      pickFor(parent, "Choose modules", "Elegir módulos", "Escolher módulos"),
                      QStringLiteral("kivoModulesClose"), QSize(560, 560)},
                     parent),
      catalog_(catalog),
      layout_(layout),
      preferences_(std::move(preferences)) {
    setObjectName(QStringLiteral("kivoModuleChooser"));
    auto* hint = new QLabel(pickFor(parent, "What stays on the main screen", "Lo que queda en la pantalla principal",
                                    "O que fica na tela principal"));
    applyTextStyle(hint, KivoTextStyles::semibold14(kChoiceQuiet));
    body()->addWidget(hint);

    QVBoxLayout* rows = addScrollingColumn(QStringLiteral("kivoModuleChoices"), 8);
    for (const KivoModuleSpec& entry : catalog_.specs()) {
        // Row is only declared in the header; the shared_ptr takes its deleter here, where the
        // type is complete.
        auto row = std::make_shared<Row>();
        row->module = entry.module;
        auto* face = new ChoiceFace;
        auto* line = new QHBoxLayout(face);
        line->setContentsMargins(14, 6, 14, 6);
        line->setSpacing(12);
        row->icon = new LineIcon(entry.placement().icon, 26);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        // The title is set once; refresh() only reads it back for the accessible name.
        row->name = new QLabel(entry.title(kivoTextsOf(parent)));
        applyTextStyle(row->name, KivoTextStyles::menuCellName());
        row->reason = new QLabel;
        applyTextStyle(row->reason, KivoTextStyles::bold12(kChoiceQuiet));
        words->addWidget(row->name);
        words->addWidget(row->reason);
        row->state = new QLabel;
        applyTextStyle(row->state, KivoTextStyles::bold13());
        line->addWidget(row->icon);
        // The stretch gives the spare width to the words, which pushes the state text to the right
        // edge.
        line->addLayout(words, 1);
        line->addWidget(row->state);
        KivoPressable::Options options;
        options.key = switchKey(entry.module);
        options.fill = QColor::fromRgba(0xFF111114);
        options.border = QColor::fromRgba(0xFF2A2A2E);
        // Only a starting value: the refresh() that ends the constructor sets the real one.
        options.toggled = false;
        options.onTap = [this, module = entry.module] { toggle(module); };
        row->pressable = new KivoPressable(options, face);
        row->pressable->setMinimumHeight(64);
        // A button's width policy takes its size hint as the least width; the row only fills the column.
        row->pressable->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        rows->addWidget(row->pressable);
        rows_.append(row);
        // Calling an empty std::function throws, so a module without card changes is skipped and
        // adds no stop function.
        if (entry.cardStateChanges) stopCardChanges_.append(entry.cardStateChanges([this] { refresh(); }));
    }
    rows->addStretch(1);
    connect(&layout_, &KivoLayoutState::changed, this, [this] { refresh(); });
    refresh();
}

KivoModuleChooser::~KivoModuleChooser() {
    // These listeners are not Qt connections and hold a bare this, so they would call into a
    // destroyed panel if they were left registered.
    for (const auto& stop : stopCardChanges_)
        if (stop) stop();
}

void KivoModuleChooser::toggle(KivoModule module) {
    QSet<KivoModule> chosen = layout_.modules();
    // remove() tells whether the module was in the set: from {a, b}, toggling b leaves {a};
    // toggling b again finds nothing to remove and inserts it.
    if (!chosen.remove(module)) chosen.insert(module);
    layout_.setModules(chosen);
    // The desk shows the choice even when it cannot be kept for the next one.
    if (!preferences_ || !KivoModuleChoiceStore::save(*preferences_, chosen))
        qWarning().noquote() << "kivo_module_chooser: the module choice could not be stored";
}

// Works out each row afresh from the layout and the catalogue, so it can run any number of times
// once the rows exist.
void KivoModuleChooser::refresh() {
    const QSet<KivoModule>& chosen = layout_.modules();
    for (const auto& row : rows_) {
        const bool on = chosen.contains(row->module);
        const KivoModuleSpec& entry = catalog_.spec(row->module);
        const KivoModuleCardState card = entry.cardState(this);
        const bool dimmed = card.look == KivoModuleCardLook::dimmed;
        // Dimmed wins over chosen for the icon only: a chosen module with a dimmed card gets the
        // dim icon, while its state text keeps the "on" colour.
        row->icon->setColor(dimmed ? kChoiceDimmed : on ? kChoiceOn : KivoTextStyles::light());
        row->reason->setText(card.reason ? card.reason->text : QString());
        row->reason->setVisible(card.reason.has_value());
        const QString state = on ? pickFor(this, "Shown", "Visible", "Na tela") : pickFor(this, "Hidden", "Oculto", "Oculto");
        row->state->setText(state);
        applyTextStyle(row->state, KivoTextStyles::bold13(on ? kChoiceOn : kChoiceQuiet));
        row->pressable->setToggled(on);
        // The two-argument arg() fills both places in one pass, so a percent marker inside a title
        // is not replaced by the state.
        row->pressable->setAccessibleName(QStringLiteral("%1: %2").arg(row->name->text(), state));
    }
}

}  // namespace quorvalen
