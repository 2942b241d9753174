#include "screens/kivo_dj/fx/effects_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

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

QLabel* caption(const QString& text, const QColor& colour, const TextStyle& style = KivoTextStyles::heavy14()) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(style.font(label->font()));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return label;
}

QVBoxLayout* fill(QWidget* owner, QWidget* child) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    return layout;
}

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
    auto* inner = new QWidget;
    new QVBoxLayout(inner);
    inner->layout()->setContentsMargins(0, 0, 0, 0);
    fill(owner, new KivoTouchLockGate(lock, inner));
    return inner;
}

// A rebuilt body drops its old children later: a tap may be what rebuilds it.
void replaceBody(QWidget* owner, QWidget*& body, QWidget* next) {
    if (body) {
        body->hide();
        body->setParent(nullptr);
        body->deleteLater();
    }
    body = next;
    owner->layout()->addWidget(body);
}

}  // namespace

QString effectKindName(EffectKind kind) {
    switch (kind) {
        case EffectKind::filter: return QStringLiteral("filter");
        case EffectKind::echo: return QStringLiteral("echo");
        case EffectKind::reverb: return QStringLiteral("reverb");
        case EffectKind::brake: return QStringLiteral("brake");
    }
    return {};
}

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
    options.onTap = [&controller, kind] { controller.toggleEffect(kind); };
    auto* pressable = new KivoPressable(
        options, caption(title, on ? kDark : Qt::white, compact ? KivoTextStyles::semibold12() : KivoTextStyles::heavy14()));
    pressable->setCheckable(true);
    pressable->setChecked(on);
    pressable->setMinimumHeight(56);
    pressable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    fill(this, pressable);
}

FxCleanButton::FxCleanButton(EffectsController& controller, QWidget* parent) : QWidget(parent) {
    const AppLocalizations& t = kivoTextsOf(parent);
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
        options.onTap = [&controller, deck] { controller.selectDeck(deck); };
        auto* pressable = new KivoPressable(options, caption(deckName(deck).toUpper(), Qt::white));
        pressable->setCheckable(true);
        pressable->setChecked(selected);
        row->addWidget(pressable);
    }
}

EffectsPanel::EffectsPanel(EffectsController& controller, KivoTouchLock& lock, KivoStageForm form, QWidget* parent)
    : QWidget(parent), controller_(controller), form_(form), inner_(nullptr), body_(nullptr) {
    inner_ = gatedInner(this, lock);
    connect(&controller_, &EffectsController::changed, this, [this] { rebuild(); });
    rebuild();
}

void EffectsPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
    QWidget::changeEvent(event);
}

void EffectsPanel::rebuild() {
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
    if (phone) header->addWidget(new FxCleanButton(controller_, this));
    KivoPressable::Options close;
    close.key = QStringLiteral("fx-panel-close");
    close.label = t.pick("Close effects", "Cerrar efectos", "Fechar efeitos");
    close.onTap = [this] { KivoPanelHost::of(this).close(); };
    auto* closeIcon = new LineIcon(LineIconKind::close, 20);
    closeIcon->setColor(Qt::white);
    header->addWidget(new KivoPressable(close, closeIcon));
    column->addLayout(header);

    auto* grid = new QWidget;
    auto* row = new QHBoxLayout(grid);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (EffectKind kind : kEffectKinds) row->addWidget(new FxEffectButton(controller_, kind, this, phone), 1);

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
    side->addWidget(caption(on.isEmpty() ? t.pick("No effect on", "Ningún efecto activo", "Nenhum efeito ligado")
                                         : on.join(QStringLiteral(" · ")),
                            on.isEmpty() ? QColor::fromRgba(0xFFB0B0B8) : kGreen, KivoTextStyles::semibold12()));
    if (reading.repeatHeld)
        side->addWidget(caption(t.pick("Repeat held", "Repetición sostenida", "Repetição segurada"), kAmber,
                                KivoTextStyles::semibold12()));
    if (reading.tailsSounding)
        side->addWidget(caption(t.pick("Tails still sounding", "Colas todavía sonando", "Caudas ainda soando"), kAmber,
                                KivoTextStyles::semibold12()));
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
    bodyArea->setMinimumHeight(phone ? 128 : 208);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(bodyArea);
    column->addWidget(scroll, 1);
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
    auto* row = phone ? new QHBoxLayout : top;
    row->setSpacing(8);
    top->addWidget(new FxDeckSelector(controller_, this));
    if (phone) top->addStretch();
    for (EffectKind kind : kEffectKinds) row->addWidget(new FxEffectButton(controller_, kind, this), 1);
    KivoPressable::Options more;
    more.key = QStringLiteral("fx-open-panel");
    more.label = t.pick("All effects", "Todos los efectos", "Todos os efeitos");
    more.onTap = [this] {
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
