/*
 * Builds the loop buttons of a deck in two forms: a compact row with shorter, toggle and longer,
 * and a tab with a grid of lengths, a toggle and a scratch switch. Neither form updates its
 * buttons in place. A tap calls the controller, and the controller's change signal makes the
 * widget clear itself and build everything again from the current reading. The state shown
 * therefore comes from the controllers, and whatever a button captures is renewed with each
 * rebuild.
 */
#include "screens/kivo_dj/deck/loop_controls.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/deck/deck_controls_controller.h"
#include "screens/kivo_dj/deck/scratch_controller.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"

namespace quorvalen {

namespace {

const QColor kLoopDark = QColor::fromRgba(0xFF1A1A1E);

QLabel* loopCaption(const QString& text, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(KivoTextStyles::heavy14().font(label->font()));
    // The colour's name is written as #rrggbb, so any alpha is dropped here.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return label;
}

KivoPressable* button(const QString& key, const QString& label, const QString& text, bool lit, const QColor& colour,
                      std::function<void()> onTap, bool enabled = true) {
    KivoPressable::Options options;
    options.key = key;
    options.label = label;
    options.onTap = std::move(onTap);
    // Lit and unlit swap the two colours: a lit button is filled with the deck colour under a dark
    // caption, an unlit one is dark with a coloured caption. The border keeps the deck colour in
    // both.
    options.fill = lit ? colour : kLoopDark;
    options.border = colour;
    options.toggled = lit;
    options.enabled = enabled;
    auto* made = new KivoPressable(options, loopCaption(text, lit ? kLoopDark : colour));
    made->setCheckable(true);
    made->setChecked(lit);
    return made;
}

// A tap may rebuild the row it sits in: the old buttons go later.
void clear(QWidget* widget) {
    // The list is a snapshot, so children can be detached while it is walked. Detaching takes them
    // out of the widget at once, before the new buttons arrive, while deleteLater keeps a tapped
    // button alive until its handler has returned.
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    // A widget holds one layout at a time, so the old one must go before a rebuild installs its
    // own. On the first build there is none, and deleting null does nothing.
    delete widget->layout();
}

}  // namespace

QString loopBeatsText(double beats) {
    // Lengths below one beat are shown as a fraction: 0.25 gives 1/4 and 0.125 gives 1/8. Rounding
    // absorbs the inexact division. Other values print as they are, such as 16.
    if (beats > 0 && beats < 1) return QStringLiteral("1/%1").arg(std::lround(1 / beats));
    return QString::number(beats);
}

LoopButtons::LoopButtons(DeckControlsController& controls, QWidget* parent) : QWidget(parent), controls_(controls) {
    connect(&controls_, &DeckControlsController::featuresChanged, this, [this] { rebuild(); });
    // The signal reports only later changes, so the first set of buttons is built here.
    rebuild();
}

void LoopButtons::changeEvent(QEvent* event) {
    // Texts are fixed in the buttons when they are built, and they are looked up through this
    // widget, so a new language or a new parent calls for a rebuild.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
    QWidget::changeEvent(event);
}

void LoopButtons::rebuild() {
    clear(this);
    const AppLocalizations& t = kivoTextsOf(this);
    const DeckId deck = controls_.deck();
    const QString d = deckName(deck).toUpper();
    const QColor colour = KivoPalette::deck(deck);
    const QList<double> offered = controls_.beats();
    const int index = controls_.selectedIndex();
    // A dash stands in for the length when none is selected, in the caption as well as in the
    // label.
    const QString beats = controls_.selectedBeats() ? loopBeatsText(*controls_.selectedBeats()) : QStringLiteral("–");
    const bool active = controls_.reading().loopActive;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The handlers capture the controller's pointer rather than this row, and the index as it was
    // at build time.
    DeckControlsController* controls = &controls_;
    // The ends of the list disable the buttons: with five lengths, index 0 disables shorter and
    // index 4 disables longer, so an enabled button doesn't step outside the list.
    row->addWidget(button(QStringLiteral("kivoLoopShorter-") + deckName(deck),
                          t.pick("Shorter loop, deck ", "Loop más corto, deck ", "Loop mais curto, deck ") + d,
                          QStringLiteral("−"), false, colour, [controls, index] { controls->chooseLength(index - 1); },
                          index > 0));
    // The stretch of 1 gives the toggle the width left over by the two step buttons.
    row->addWidget(button(QStringLiteral("kivoLoopToggle-") + deckName(deck),
                          (active ? t.pick("Loop of %1 beats on deck %2: on", "Loop de %1 pulsos en el deck %2: activo",
                                           "Loop de %1 batidas no deck %2: ligado")
                                  : t.pick("Loop of %1 beats on deck %2: off", "Loop de %1 pulsos en el deck %2: apagado",
                                           "Loop de %1 batidas no deck %2: desligado"))
                              .arg(beats, d),
                          QStringLiteral("LOOP ") + beats, active, colour, [controls] { controls->toggleLoop(); }),
                   1);
    row->addWidget(button(QStringLiteral("kivoLoopLonger-") + deckName(deck),
                          t.pick("Longer loop, deck ", "Loop más largo, deck ", "Loop mais longo, deck ") + d,
                          QStringLiteral("+"), false, colour, [controls, index] { controls->chooseLength(index + 1); },
                          index + 1 < offered.size()));
}

LoopTab::LoopTab(DeckControlsController& controls, ScratchController& scratch, int, QWidget* parent)
    : QWidget(parent), controls_(controls), scratch_(scratch) {
    connect(&controls_, &DeckControlsController::featuresChanged, this, [this] { rebuild(); });
    // The tab also shows the scratch state, so it follows a second controller besides the loop
    // one.
    connect(&scratch_, &ScratchController::changed, this, [this] { rebuild(); });
    rebuild();
}

void LoopTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
    QWidget::changeEvent(event);
}

void LoopTab::rebuild() {
    clear(this);
    const AppLocalizations& t = kivoTextsOf(this);
    const DeckId deck = controls_.deck();
    const QString d = deckName(deck).toUpper();
    const QColor colour = KivoPalette::deck(deck);
    const DeckFeaturesReading& reading = controls_.reading();
    const QList<double> offered = controls_.beats();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    DeckControlsController* controls = &controls_;
    // Three lengths to a row: i = 4 lands in row 1, column 1. Key and handler use the position in
    // the list, not the number of beats, so they depend on the order of the offered lengths.
    for (int i = 0; i < offered.size(); ++i) {
        const QString text = loopBeatsText(offered[i]);
        grid->addWidget(button(QStringLiteral("kivoLoopLength-%1-%2").arg(deckName(deck)).arg(i),
                               t.pick("Loop of %1 beats, deck %2", "Loop de %1 pulsos, deck %2",
                                      "Loop de %1 batidas, deck %2")
                                   .arg(text, d),
                               text, i == reading.selectedLoopIndex, colour, [controls, i] { controls->chooseLength(i); }),
                        i / 3, i % 3);
    }
    column->addLayout(grid);
    column->addWidget(button(QStringLiteral("kivoLoopTabToggle-") + deckName(deck),
                             reading.loopActive ? t.pick("Loop: on", "Loop: activo", "Loop: ligado")
                                                : t.pick("Loop: off", "Loop: apagado", "Loop: desligado"),
                             QStringLiteral("LOOP"), reading.loopActive, colour, [controls] { controls->toggleLoop(); }));
    ScratchController* scratch = &scratch_;
    // An armed scratch keeps its button enabled even on an output that doesn't allow it, so it can
    // still be switched off; only arming is blocked there. The handler reads the armed state at
    // the tap, not at the build.
    const bool allowed = ScratchController::allowsScratch(scratch_.output());
    column->addWidget(button(QStringLiteral("kivoScratchArm-") + deckName(deck),
                             scratch_.armed() ? t.pick("Scratch: on", "Scratch: activo", "Scratch: ligado")
                                              : t.pick("Scratch: off", "Scratch: apagado", "Scratch: desligado"),
                             QStringLiteral("SCRATCH"), scratch_.armed(), colour,
                             [scratch] { scratch->setArmed(!scratch->armed()); }, allowed || scratch_.armed()));
    // Takes up the spare height, so the controls stay together at the top.
    column->addStretch();
}

}  // namespace quorvalen
