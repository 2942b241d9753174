/*
 * Builds the effect controls of the desk: small buttons and steppers, the full EffectsPanel, and
 * the compact EffectsModule with its way into the panel. The small widgets read the controller
 * once, when constructed, and don't update themselves; the panel and the module listen to its
 * changed signal and replace their whole body with new ones. A tap therefore goes to the
 * controller and comes back as a rebuild. The panel puts off a rebuild while REPEAT is pressed,
 * and its MORE and BEATS switches are its own state. Constructing these widgets needs a selected
 * deck with an effects reading, except for the deck selector and the clean button.
 */
#include "screens/kivo_dj/fx/effects_widgets.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/fx/effects_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "screens/kivo_dj/widgets/kivo_touch_lock_gate.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

const QColor kDark = QColor::fromRgba(0xFF1A1A1E);
const QColor kEdge = QColor::fromRgba(0xFF3A3A40);
const QColor kGreen = QColor::fromRgba(0xFF2ECC71);
const QColor kAmber = QColor::fromRgba(0xFFFFB020);

// Centres and wraps by default; callers that need a single line or left alignment change that on
// the returned label. The label has no parent until it is placed in a layout or a pressable.
QLabel* caption(const QString& text, const QColor& colour, const TextStyle& style = KivoTextStyles::heavy14()) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(style.font(label->font()));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return label;
}

// The owner must not have a layout yet, since Qt refuses to install a second one on the same
// widget.
QVBoxLayout* fill(QWidget* owner, QWidget* child) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    return layout;
}

// The texts go to pick() in the order English, Spanish, Portuguese. The empty string after the
// switch serves a value outside the enumerators.
QString effectTitle(const AppLocalizations& t, EffectKind kind) {
    switch (kind) {
        case EffectKind::filter: return t.pick("FILTER", "FILTRO", "FILTRO");
        case EffectKind::echo: return t.pick("ECHO", "ECO", "ECO");
        case EffectKind::reverb: return t.pick("REVERB", "REVERB", "REVERB");
        case EffectKind::brake: return t.pick("BRAKE", "FRENO", "FREIO");
    }
    return {};
}

// The touch gate over the owner, with the inner widget the rebuilt bodies go into.
QWidget* gatedInner(QWidget* owner, KivoTouchLock& lock) {
    // The inner widget gets its layout here because replaceBody() adds to owner->layout() without
    // checking it. The gate stays in place across rebuilds; just the body inside it is swapped.
    auto* inner = new QWidget;
    new QVBoxLayout(inner);
    inner->layout()->setContentsMargins(0, 0, 0, 0);
    fill(owner, new KivoTouchLockGate(lock, inner));
    return inner;
}

// A rebuilt body drops its old children later: a tap may be what rebuilds it.
void replaceBody(QWidget* owner, QWidget*& body, QWidget* next) {
    // On the first call there is no old body. Later, unparenting takes the old one out of the
    // layout at once, while deleteLater() waits for the event loop, so a pressable whose onTap led
    // here still exists when that callback returns. The body is passed by reference, so the
    // caller's member points to the new one afterwards.
    if (body) {
        body->hide();
        body->setParent(nullptr);
        body->deleteLater();
    }
    body = next;
    owner->layout()->addWidget(body);
}

// A sidebar switch of the panel's own state, outlined green while on.
KivoPressable* panelSwitch(const QString& key, const QString& text, const QString& label, bool on,
                           std::function<void()> onTap) {
    KivoPressable::Options options;
    options.key = key;
    options.label = label;
    options.border = on ? kGreen : kEdge;
    options.borderWidth = on ? 2 : 1;
    options.toggled = on;
    options.onTap = std::move(onTap);
    auto* pressable = new KivoPressable(options, caption(text, on ? kGreen : Qt::white, KivoTextStyles::semibold12()));
    pressable->setCheckable(true);
    pressable->setChecked(on);
    return pressable;
}

}  // namespace

// Tries halves, then quarters, then eighths, so the fraction comes out in lowest terms. For 0.75,
// two parts give 1.5 and fail, four give 3, and the text is "3/4"; 0.5 stops at "1/2" and does not
// reach "2/4". Lengths from 1 up, and fractions that fit none of the three, fall through to a
// plain number: 4 gives "4" and 1.5 gives "1.5".
QString divisionText(double beats) {
    for (int parts : {2, 4, 8}) {
        const double n = beats * parts;
        // The tolerance accepts a product that rounding has left a hair off a whole number.
        if (beats < 1 && std::abs(n - std::round(n)) < 1e-9)
            return QStringLiteral("%1/%2").arg(int(std::round(n))).arg(parts);
    }
    return QString::number(beats, 'g', 3);
}

// Untranslated on purpose of its use: the result becomes part of widget keys such as "fx-echo" and
// "fx-division-echo-longer", which must not change with the language.
QString effectKindName(EffectKind kind) {
    switch (kind) {
        case EffectKind::filter: return QStringLiteral("filter");
        case EffectKind::echo: return QStringLiteral("echo");
        case EffectKind::reverb: return QStringLiteral("reverb");
        case EffectKind::brake: return QStringLiteral("brake");
    }
    return {};
}

// Texts are looked up through the parent, so callers pass a widget that already has its place, as
// the panel and the module do with themselves. The controller is kept by reference in the tap
// handler and must outlive the button.
FxEffectButton::FxEffectButton(EffectsController& controller, EffectKind kind, QWidget* parent, bool compact)
    : QWidget(parent) {
    const AppLocalizations& t = kivoTextsOf(parent);
    const bool on = controller.reading().isOn(kind);
    const QString title = effectTitle(t, kind);
    KivoPressable::Options options;
    options.key = QStringLiteral("fx-") + effectKindName(kind);
    options.label = title + QStringLiteral(": ") +
                    (on ? t.pick("on", "activo", "ligado") : t.pick("off", "apagado", "desligado"));
    options.fill = on ? kGreen : kDark;
    options.border = on ? kGreen : kEdge;
    options.toggled = on;
    // Sends the wish and leaves the button's colours alone; they change when the owner rebuilds it
    // from a later reading.
    options.onTap = [&controller, kind] { controller.toggleEffect(kind); };
    auto* pressable = new KivoPressable(
        options, caption(title, on ? kDark : Qt::white, compact ? KivoTextStyles::semibold12() : KivoTextStyles::heavy14()));
    pressable->setCheckable(true);
    pressable->setChecked(on);
    pressable->setMinimumHeight(56);
    pressable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    fill(this, pressable);
}

// The slot is the enumerator's numeric value, so the order of EffectKind has to match the order of
// divisionBeats.
FxDivision::FxDivision(EffectsController& controller, EffectKind kind, QWidget* parent)
    : FxDivision(controller, std::size_t(kind), effectKindName(kind), parent) {}

FxDivision* FxDivision::forRepeat(EffectsController& controller, QWidget* parent) {
    return new FxDivision(controller, kRepeatDivisionSlot, QStringLiteral("repeat"), parent);
}

FxDivision::FxDivision(EffectsController& controller, std::size_t slot, const QString& name, QWidget* parent)
    : QWidget(parent) {
    const AppLocalizations& t = kivoTextsOf(parent);
    const double beats = controller.reading().divisionBeats.at(slot);
    const QList<double> offered = controller.divisions();
    // Exact comparison: a value the deck doesn't offer gives -1, which disables both steppers
    // while the value itself is still shown.
    const qsizetype at = offered.indexOf(beats);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // This lambda runs just within the constructor and may capture the locals by reference. The
    // onTap inside it lives longer, so it copies slot and direction.
    auto step = [&](int direction) {
        KivoPressable::Options options;
        const bool shorter = direction < 0;
        options.key = QStringLiteral("fx-division-") + name + (shorter ? QStringLiteral("-shorter") : QStringLiteral("-longer"));
        options.label = shorter ? t.pick("Shorter division", "División más corta", "Divisão mais curta")
                                : t.pick("Longer division", "División más larga", "Divisão mais longa");
        // Greys out the step that would leave the list. With five divisions offered, index 0 has
        // no shorter one, and index 4 has no longer one because 4 + 1 is not below 5.
        options.enabled = at >= 0 && (shorter ? at > 0 : at + 1 < offered.size());
        options.radius = 8;
        options.onTap = [&controller, slot, direction] { controller.stepDivision(slot, direction); };
        return new KivoPressable(options, caption(shorter ? QStringLiteral("−") : QStringLiteral("+"),
                                                  options.enabled ? Qt::white : kEdge, KivoTextStyles::heavy14()));
    };
    row->addWidget(step(-1));
    auto* value = caption(divisionText(beats), Qt::white, KivoTextStyles::heavy14());
    value->setObjectName(QStringLiteral("fx-division-") + name);
    value->setWordWrap(false);
    row->addWidget(value, 1);
    row->addWidget(step(1));
}

FxCleanButton::FxCleanButton(EffectsController& controller, QWidget* parent) : QWidget(parent) {
    const AppLocalizations& t = kivoTextsOf(parent);
    // Covers both decks, as clean() does. The button stays tappable when nothing is active; just
    // its amber outline and text go.
    const bool active = controller.cleanActive();
    KivoPressable::Options options;
    options.key = QStringLiteral("fx-clean");
    options.label = t.pick("Clear the effects and tails on both decks", "Limpiar los efectos y las colas de ambos decks",
                           "Limpar os efeitos e as caudas dos dois decks");
    options.border = active ? kAmber : kEdge;
    options.onTap = [&controller] { controller.clean(); };
    auto* pressable = new KivoPressable(
        options, caption(t.pick("REMOVE EFFECTS", "QUITAR EFECTOS", "TIRAR EFEITOS"), active ? kAmber : Qt::white,
                         KivoTextStyles::semibold12()));
    pressable->setMinimumWidth(112);
    fill(this, pressable);
}

FxDeckSelector::FxDeckSelector(EffectsController& controller, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (DeckId deck : kBothDecks) {
        const bool selected = controller.selectedDeck() == deck;
        KivoPressable::Options options;
        options.key = QStringLiteral("fx-deck-") + deckName(deck);
        options.label = deckName(deck).toUpper();
        options.border = selected ? kGreen : kEdge;
        options.borderWidth = selected ? 2 : 1;
        options.toggled = selected;
        // Tapping the deck already selected changes nothing, as selectDeck() returns early.
        // Choosing the other one also lets go of a held repeat, and the changed signal then
        // redraws the owner.
        options.onTap = [&controller, deck] { controller.selectDeck(deck); };
        auto* pressable = new KivoPressable(options, caption(deckName(deck).toUpper(), Qt::white));
        pressable->setCheckable(true);
        pressable->setChecked(selected);
        row->addWidget(pressable);
    }
}

// The second row starts open if a repeat is already held on the selected deck, so the held state
// is visible at once. inner_ has to exist before the first rebuild(), which places the body in it.
EffectsPanel::EffectsPanel(EffectsController& controller, KivoTouchLock& lock, KivoStageForm form, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      form_(form),
      inner_(nullptr),
      body_(nullptr),
      showMore_(hasMoreEffectOn(controller.reading())) {
    inner_ = gatedInner(this, lock);
    connect(&controller_, &EffectsController::changed, this, [this] { rebuild(); });
    rebuild();
}

bool EffectsPanel::hasMoreEffectOn(const DeckEffectsReading& reading) { return reading.repeatHeld; }

QWidget* EffectsPanel::repeatButton() {
    const AppLocalizations& t = kivoTextsOf(this);
    const bool held = controller_.reading().repeatHeld;
    KivoPressable::Options options;
    options.key = QStringLiteral("fx-repeat");
    options.label = t.pick("Repeat: hold to repeat the beat", "Repetir: mantén pulsado para repetir el pulso",
                           "Repetir: segure para repetir a batida");
    options.fill = held ? kAmber : kDark;
    options.border = held ? kAmber : kEdge;
    options.toggled = held;
    // The colours are set by hand here because rebuild() holds back while this button is down, so
    // no redraw would show the press.
    options.onPress = [this] {
        controller_.holdRepeat();
        if (repeat_) repeat_->setColours(kAmber, kAmber);
    };
    options.onRelease = [this] {
        controller_.releaseRepeat();
        if (repeat_) repeat_->setColours(kDark, kEdge);
        // The flag is cleared before the rebuild, so several updates during one hold lead to a
        // single catch-up. This counts on down() being false by the time onRelease runs; otherwise
        // rebuild() would only put itself off again.
        if (std::exchange(rebuildAfterRelease_, false)) rebuild();
    };
    auto* pressable = new KivoPressable(options, caption(t.pick("REPEAT", "REPETIR", "REPETIR"), Qt::white));
    pressable->setMinimumHeight(56);
    pressable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    repeat_ = pressable;
    return pressable;
}

void EffectsPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
    QWidget::changeEvent(event);
}

void EffectsPanel::rebuild() {
    // A rebuild would replace the button under the finger, and with it the release that ends the
    // repeat. Snapshots that arrive during the hold therefore set a flag, and onRelease makes up
    // for them.
    if (repeat_ && repeat_->down()) {
        rebuildAfterRelease_ = true;
        return;
    }
    const AppLocalizations& t = kivoTextsOf(this);
    const bool phone = form_ == KivoStageForm::phone;
    auto* next = new QWidget;
    auto* column = new QVBoxLayout(next);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* title = caption(t.pick("Effects", "Efectos", "Efeitos"), Qt::white, KivoTextStyles::heavy18());
    title->setWordWrap(false);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->addWidget(title, 1);
    if (!phone) {
        auto* onDeck = caption(t.pick("on deck ", "en el deck ", "no deck ") + deckName(controller_.selectedDeck()).toUpper(),
                               QColor::fromRgba(0xFFB0B0B8), KivoTextStyles::semibold12());
        onDeck->setWordWrap(false);
        header->addWidget(onDeck);
    }
    header->addWidget(new FxDeckSelector(controller_, this));
    // The clean button moves with the form: in the header on the phone, at the bottom of the
    // sidebar elsewhere.
    if (phone) header->addWidget(new FxCleanButton(controller_, this));
    KivoPressable::Options close;
    close.key = QStringLiteral("fx-panel-close");
    close.label = t.pick("Close effects", "Cerrar efectos", "Fechar efeitos");
    // The host is looked up at the tap and not while building, so rebuild() can run before the
    // panel sits in one.
    close.onTap = [this] { KivoPanelHost::of(this).close(); };
    auto* closeIcon = new LineIcon(LineIconKind::close, 20);
    closeIcon->setColor(Qt::white);
    header->addWidget(new KivoPressable(close, closeIcon));
    column->addLayout(header);

    auto* grid = new QWidget;
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(8);
    // Rows: the effects, their divisions; then the second row's repeat and its division. Divisions
    // share a row, so every effect button keeps one height.
    const bool divisions = showDivisions_ && !phone;
    int cellColumn = 0;
    for (EffectKind kind : kEffectKinds) {
        // The panel is passed as parent so that the button can find its texts during construction.
        // Adding it to the grid's layout then moves it under grid, so it goes away with the old
        // body.
        cells->addWidget(new FxEffectButton(controller_, kind, this, phone), 0, cellColumn);
        // Reverb gets a caption in place of a stepper, which keeps its cell in the division row
        // filled.
        if (divisions && kind == EffectKind::reverb)
            cells->addWidget(caption(t.pick("does not use beats", "no usa pulsos", "não usa batida"),
                                     QColor::fromRgba(0xFFB0B0B8), KivoTextStyles::semibold12()),
                             1, cellColumn);
        else if (divisions)
            cells->addWidget(new FxDivision(controller_, kind, this), 1, cellColumn);
        cells->setColumnStretch(cellColumn++, 1);
    }
    // Stretch goes to the button rows alone, so spare height enlarges the buttons and leaves the
    // division rows at their natural height.
    cells->setRowStretch(0, 1);
    if (showMore_) {
        // With divisions shown, rows 0 and 1 are taken, so REPEAT goes to row 2 and its stepper to
        // row 3. Without them REPEAT moves up to row 1.
        const int row = divisions ? 2 : 1;
        cells->addWidget(repeatButton(), row, 0);
        if (divisions) cells->addWidget(FxDivision::forRepeat(controller_, this), row + 1, 0);
        auto* hint = caption(t.pick("Hold REPEAT: the beat repeats until you let go", "Mantén REPETIR: el pulso se repite hasta que sueltes",
                                    "Segure REPETIR: a batida se repete até você soltar"),
                             QColor::fromRgba(0xFFB0B0B8), KivoTextStyles::semibold12());
        hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Spans columns 1 to 3 beside REPEAT in column 0, which fits a grid of four effects.
        cells->addWidget(hint, row, 1, 1, 3);
        cells->setRowStretch(row, 1);
    }

    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("fx-sidebar"));
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(6);
    const DeckEffectsReading& reading = controller_.reading();
    QStringList on;
    for (EffectKind kind : kEffectKinds)
        if (reading.isOn(kind)) on.append(effectTitle(t, kind));
    side->addWidget(caption(t.pick("Deck ", "Deck ", "Deck ") + deckName(controller_.selectedDeck()).toUpper(), Qt::white));
    // Describes the selected deck alone, for example "ECHO · BRAKE". The clean button looks at
    // both decks, so it can be amber while this line says that no effect is on.
    side->addWidget(caption(on.isEmpty() ? t.pick("No effect on", "Ningún efecto activo", "Nenhum efeito ligado")
                                         : on.join(QStringLiteral(" · ")),
                            on.isEmpty() ? QColor::fromRgba(0xFFB0B0B8) : kGreen, KivoTextStyles::semibold12()));
    if (reading.repeatHeld)
        side->addWidget(caption(t.pick("Repeat held", "Repetición sostenida", "Repetição segurada"), kAmber,
                                KivoTextStyles::semibold12()));
    if (reading.tailsSounding)
        side->addWidget(caption(t.pick("Tails still sounding", "Colas todavía sonando", "Caudas ainda soando"), kAmber,
                                KivoTextStyles::semibold12()));
    auto* switches = new QHBoxLayout;
    switches->setSpacing(6);
    switches->addWidget(panelSwitch(QStringLiteral("fx-more"), t.pick("MORE", "MÁS", "MAIS"),
                                    t.pick("More effects", "Más efectos", "Mais efeitos"), showMore_, [this] {
                                        // The controller knows nothing of this flag and sends no
                                        // signal for it, so the panel rebuilds itself. The switch
                                        // being tapped belongs to the body that is replaced, which
                                        // is why replaceBody() deletes late.
                                        showMore_ = !showMore_;
                                        rebuild();
                                    }));
    // The phone form keeps divisions hidden whatever showDivisions_ says, so it offers no switch
    // for them.
    if (!phone)
        switches->addWidget(panelSwitch(QStringLiteral("fx-divisions"), t.pick("BEATS", "PULSOS", "BATIDAS"),
                                        t.pick("Show the divisions", "Mostrar las divisiones", "Mostrar as divisões"),
                                        showDivisions_, [this] {
                                            showDivisions_ = !showDivisions_;
                                            rebuild();
                                        }));
    side->addLayout(switches);
    if (!phone) side->addWidget(new FxCleanButton(controller_, this));
    side->addStretch();
    if (!phone) sidebar->setFixedWidth(168);

    auto* bodyArea = new QWidget;
    // The phone's narrow width puts the sidebar under the grid.
    auto* bodyRow = new QBoxLayout(phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, bodyArea);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(12);
    bodyRow->addWidget(grid, 1);
    bodyRow->addWidget(sidebar);
    // The scroll area stretches this widget to its own size; below the minimum height it scrolls
    // instead of squeezing the buttons.
    bodyArea->setMinimumHeight(phone ? 128 : 208);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The child selectors match exactly two levels below the scroll area, which takes in bodyArea
    // under the viewport. Widgets deeper down keep their own backgrounds.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(bodyArea);
    column->addWidget(scroll, 1);
    // The swap comes last, so the old body stays in place until the new one is complete.
    replaceBody(inner_, body_, next);
}

EffectsModule::EffectsModule(EffectsController& controller, KivoTouchLock& lock, std::function<void()> openPanel,
                             EffectsModuleForm form, QWidget* parent)
    : QWidget(parent), controller_(controller), openPanel_(std::move(openPanel)), form_(form), inner_(nullptr), body_(nullptr) {
    inner_ = gatedInner(this, lock);
    connect(&controller_, &EffectsController::changed, this, [this] { rebuild(); });
    rebuild();
}

void EffectsModule::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
    QWidget::changeEvent(event);
}

// Has no REPEAT button, so unlike the panel it can replace its body at any time, even from a tap
// on one of its own effects.
void EffectsModule::rebuild() {
    const AppLocalizations& t = kivoTextsOf(this);
    const bool phone = form_ == EffectsModuleForm::phone;
    auto* next = new QWidget;
    // On the phone the selector and the way to the panel take a line above the four effects.
    auto* lines = new QVBoxLayout(next);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    // Off the phone, row is the same layout as top, so the effects land between the deck selector
    // and the panel button on one line. On the phone it is a separate layout, which has to be
    // added to lines below.
    auto* row = phone ? new QHBoxLayout : top;
    row->setSpacing(8);
    top->addWidget(new FxDeckSelector(controller_, this));
    if (phone) top->addStretch();
    for (EffectKind kind : kEffectKinds) row->addWidget(new FxEffectButton(controller_, kind, this), 1);
    KivoPressable::Options more;
    more.key = QStringLiteral("fx-open-panel");
    more.label = t.pick("All effects", "Todos los efectos", "Todos os efeitos");
    more.onTap = [this] {
        // The callback may be empty; the button is still shown and its tap then does nothing.
        if (openPanel_) openPanel_();
    };
    auto* moreIcon = new LineIcon(LineIconKind::tune, 20);
    moreIcon->setColor(Qt::white);
    top->addWidget(new KivoPressable(more, moreIcon));
    lines->addLayout(top);
    if (phone) lines->addLayout(row);
    replaceBody(inner_, body_, next);
}

}  // namespace quorvalen
