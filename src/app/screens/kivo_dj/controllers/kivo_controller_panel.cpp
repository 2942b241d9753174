/*
 * Shows which MIDI inputs are present, lets the user pick an action and learn a control for it,
 * and reports how the learning goes. The constructor builds all widgets first; without a MIDI
 * system it then hides all but the status and returns before any signal is connected. Otherwise
 * Learn starts the hub's session, whose stage changes lead to showStage, while changes of the
 * inputs lead to showInputs. Both read the current state afresh from the session or the input
 * service. learning_ holds the action asked for in this panel, for the prompt and for the
 * destructor.
 */
#include "screens/kivo_dj/controllers/kivo_controller_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/controllers/controller_hub.h"
#include "screens/kivo_dj/controllers/controller_learn_session.h"
#include "screens/kivo_dj/controllers/kivo_action_catalog.h"
#include "screens/kivo_dj/controllers/midi_input_service.h"
#include "screens/kivo_dj/theme/kivo_form_style.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"

namespace quorvalen {

namespace {

// The value is read as alpha, red, green, blue, so the leading FF makes the colour opaque.
const QColor kPanelIconColour = QColor::fromRgba(0xFFDEDEDE);
const QColor kFactsColour = QColor::fromRgba(0xFF999999);
const QColor kStageColour = QColor::fromRgba(0xFF00D4FF);

// One row serves both decks, because name is the part of the id after the scope. An action without
// a row is shown by its id.
struct ActionName {
    const char* name;
    const char* en;
    const char* es;
    const char* pt;
};

// The actions a control can drive on the desk, by the catalogue's name.
constexpr ActionName kActionNames[] = {
    {"play", "Play", "Reproducir", "Tocar"},
    {"cue", "Cue", "Cue", "Cue"},
    {"volume", "Volume", "Volumen", "Volume"},
    {"gain", "Gain", "Ganancia", "Ganho"},
    {"eqBass", "Bass", "Graves", "Graves"},
    {"eqMid", "Mids", "Medios", "Médios"},
    {"eqTreble", "Treble", "Agudos", "Agudos"},
    {"cutBass", "Bass cut", "Corte de graves", "Corte de graves"},
    {"cutMid", "Mids cut", "Corte de medios", "Corte de médios"},
    {"cutTreble", "Treble cut", "Corte de agudos", "Corte de agudos"},
    {"filter", "Filter", "Filtro", "Filtro"},
    {"load", "Load the selected track", "Cargar la pista elegida", "Carregar a faixa escolhida"},
    {"headphones", "Headphones", "Auriculares", "Fone"},
    {"panic", "Panic", "Pánico", "Pânico"},
    {"master", "Master volume", "Volumen máster", "Volume master"},
    {"crossfader", "Crossfader", "Crossfader", "Crossfader"},
    {"headphonesMix", "Headphones mix", "Mezcla de los auriculares", "Mistura do fone"},
    {"listUp", "List: up", "Lista: arriba", "Lista: para cima"},
    {"listDown", "List: down", "Lista: abajo", "Lista: para baixo"},
    {"listScroll", "List: scroll", "Lista: desplazar", "Lista: rolar"},
};

// conflicting is used for the conflict stage alone and may be empty for the others.
QString stageText(const QWidget* c, ControllerLearnStage stage, const QString& conflicting) {
    switch (stage) {
    case ControllerLearnStage::idle:
        // Shown before an action has been asked for; once learning_ is set, showStage words the
        // idle stage itself.
        return pickFor(c, "Choose an action, press Learn and move a control of the controller",
                       "Elige una acción, pulsa Aprender y mueve un control de la controladora",
                       "Escolha uma ação, toque em Aprender e mexa um controle da controladora");
    case ControllerLearnStage::turnLeft:
        return pickFor(c, "Now turn it to the left", "Ahora gíralo a la izquierda", "Agora gire para a esquerda");
    case ControllerLearnStage::secondMessage:
        return pickFor(c, "Move the control once more", "Mueve el control una vez más", "Mexa o controle mais uma vez");
    case ControllerLearnStage::conflict:
        return pickFor(c, "This control already does: %1. Replace it?", "Este control ya hace: %1. ¿Reemplazarlo?",
                       "Este controle já faz: %1. Substituir?")
            .arg(conflicting);
    case ControllerLearnStage::incompatible:
        return pickFor(c, "This kind of control cannot do that action", "Este tipo de control no puede hacer esa acción",
                       "Este tipo de controle não faz essa ação");
    case ControllerLearnStage::panicAlreadyMapped:
        return pickFor(c, "This controller already has a panic control", "Esta controladora ya tiene un control de pánico",
                       "Esta controladora já tem um controle de pânico");
    case ControllerLearnStage::panicProtected:
        return pickFor(c, "This is the panic control: it stays the panic", "Este es el control de pánico: sigue siendo el pánico",
                       "Este é o controle de pânico: continua sendo o pânico");
    case ControllerLearnStage::retry:
        return pickFor(c, "Not understood: move the control again", "No se entendió: mueve el control otra vez",
                       "Não deu para entender: mexa o controle de novo");
    case ControllerLearnStage::saving: return pickFor(c, "Saving…", "Guardando…", "Salvando…");
    case ControllerLearnStage::saved: return pickFor(c, "Learned and saved", "Aprendido y guardado", "Aprendido e salvo");
    case ControllerLearnStage::saveFailed:
        return pickFor(c, "Could not save the controller map", "No se pudo guardar el mapa de la controladora",
                       "Não foi possível salvar o mapa da controladora");
    case ControllerLearnStage::unsupported:
        return pickFor(c, "The desk does not use this message", "La mesa no usa este mensaje", "A mesa não usa esta mensagem");
    }
    // The switch has no default, so a stage added to the enum needs its own case or it shows as
    // empty text.
    return {};
}

// The button starts without a parent; the row layout it is added to gives it one, and with that an
// owner.
QPushButton* panelButton(const QString& key) {
    auto* button = new QPushButton;
    button->setObjectName(key);
    button->setMinimumHeight(40);
    return button;
}

}  // namespace

// Puts the deck's letter before the translated name: in English "deckA.play" gives "A · Play" and
// "kivo.panic" gives "Panic". An id that is unknown, or whose action has no row in the table, such
// as "deckB.tempo", comes back unchanged.
QString kivoActionLabel(const QWidget* context, const QString& actionId) {
    const KivoAction* action = KivoActionCatalog::byId(actionId);
    if (!action) return actionId;
    const QString name = action->name();
    for (const ActionName& entry : kActionNames) {
        if (name != QLatin1String(entry.name)) continue;
        const QString text = pickFor(context, entry.en, entry.es, entry.pt);
        switch (action->scope) {
        case KivoActionScope::deckA: return QStringLiteral("A · ") + text;
        case KivoActionScope::deckB: return QStringLiteral("B · ") + text;
        case KivoActionScope::kivo: return text;
        }
    }
    return actionId;
}

// The title is picked with parent as its context because the arguments of the base class are
// evaluated before this widget exists.
KivoControllerPanel::KivoControllerPanel(KivoStageForm form, ControllerHub* hub, QWidget* parent)
    : KivoPanelFrame({form, LineIconKind::piano, kPanelIconColour,
                      pickFor(parent, "Controller", "Controladora", "Controladora"), QStringLiteral("kivoControllerClose"),
                      QSize(560, 420)},
                     parent),
      hub_(hub) {
    setObjectName(QStringLiteral("kivoControllerPanel"));
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("kivoControllerStatus"));
    status_->setWordWrap(true);
    applyTextStyle(status_, KivoTextStyles::bold18());
    inputs_ = new QLabel;
    inputs_->setObjectName(QStringLiteral("kivoControllerInputs"));
    inputs_->setWordWrap(true);
    inputs_->setTextFormat(Qt::PlainText);  // device names come from outside
    applyTextStyle(inputs_, KivoTextStyles::semibold14(kFactsColour));
    body()->addWidget(status_);
    body()->addWidget(inputs_);
    body()->addSpacing(8);

    // The list and the button share one container, so the form style covers both and a single hide
    // removes them together.
    learnRow_ = new QWidget;
    learnRow_->setStyleSheet(kivoFormStyle());
    auto* row = new QHBoxLayout(learnRow_);
    row->setContentsMargins(0, 0, 0, 0);
    actions_ = new QComboBox;
    actions_->setObjectName(QStringLiteral("kivoControllerAction"));
    actions_->setMinimumHeight(40);
    learn_ = panelButton(QStringLiteral("kivoControllerLearn"));
    row->addWidget(actions_, 1);
    row->addWidget(learn_);
    body()->addWidget(learnRow_);

    stage_ = new QLabel;
    stage_->setObjectName(QStringLiteral("kivoControllerStage"));
    stage_->setWordWrap(true);
    applyTextStyle(stage_, KivoTextStyles::semibold14(kStageColour));
    body()->addWidget(stage_);
    // Holds both answers to a conflict, so that showStage can show or hide them as one.
    conflictRow_ = new QWidget;
    conflictRow_->setStyleSheet(kivoFormStyle());
    auto* conflict = new QHBoxLayout(conflictRow_);
    conflict->setContentsMargins(0, 0, 0, 0);
    QPushButton* replace = panelButton(QStringLiteral("kivoControllerReplace"));
    QPushButton* keep = panelButton(QStringLiteral("kivoControllerKeep"));
    replace->setText(pickFor(parent, "Replace", "Reemplazar", "Substituir"));
    keep->setText(pickFor(parent, "Keep", "Mantener", "Manter"));
    conflict->addWidget(replace);
    conflict->addWidget(keep);
    body()->addWidget(conflictRow_);
    // Takes up the spare height, which keeps the widgets together at the top.
    body()->addStretch(1);

    // The hub may be null, which counts as having no MIDI. session_ is then null as well, and
    // showStage does nothing without it.
    const bool midi = hub_ && hub_->midiAvailable();
    session_ = midi ? hub_->learnSession() : nullptr;
    // The labels already exist at this point, so statusText and inputsText work without MIDI too.
    if (!midi) {
        status_->setText(pickFor(parent, "No MIDI system on this device: the desk works without a controller",
                                 "No hay sistema MIDI en este aparato: la mesa funciona sin controladora",
                                 "Não há sistema MIDI neste aparelho: a mesa funciona sem controladora"));
        inputs_->hide();
        learnRow_->hide();
        stage_->hide();
        conflictRow_->hide();
        return;
    }
    learn_->setText(pickFor(parent, "Learn", "Aprender", "Aprender"));
    // Only actions the hub reports as available are offered, in catalogue order. The id is stored
    // as the item's data, so a click does not have to work it out from the translated label.
    for (const KivoAction& action : KivoActionCatalog::all())
        if (hub_->actionAvailable(action.id)) actions_->addItem(kivoActionLabel(parent, action.id), action.id);
    connect(learn_, &QPushButton::clicked, this, [this] {
        // The current index is -1 when the list is empty, and then there is no action to learn.
        if (!session_ || actions_->currentIndex() < 0) return;
        // Set before start, so that showStage already finds the action if the session signals a
        // stage at once.
        learning_ = actions_->currentData().toString();
        session_->start(*learning_);
        // Called directly as well, because the prompt has to name the chosen action even if the
        // stage itself has not changed.
        showStage();
    });
    connect(replace, &QPushButton::clicked, this, [this] {
        // true replaces the existing binding and false keeps it. Neither handler updates the
        // panel; that follows from the session's stageChanged signal.
        if (session_) session_->resolveConflict(true);
    });
    connect(keep, &QPushButton::clicked, this, [this] {
        if (session_) session_->resolveConflict(false);
    });
    // Passing this as the context ends the connection with the panel, so a session that lives
    // longer does not call into a destroyed widget.
    if (session_) connect(session_, &ControllerLearnSession::stageChanged, this, [this] { showStage(); });
    connect(hub_->inputService(), &MidiInputService::inputsChanged, this, [this] { showInputs(); });
    // The signals report changes only, so the state at opening is drawn once by hand.
    showInputs();
    showStage();
}

// Stops the session only if learning was asked for in this panel and the hub still holds the same
// session. A panel that was merely opened and closed leaves the session alone.
KivoControllerPanel::~KivoControllerPanel() {
    // Learning belongs to the screen that asked for it.
    if (learning_ && hub_ && session_ && hub_->learnSession() == session_) session_->stop();
}

QString KivoControllerPanel::statusText() const { return status_->text(); }
QString KivoControllerPanel::inputsText() const { return inputs_->text(); }

// Rebuilds the whole text on each call, so inputs that have gone disappear without any
// bookkeeping.
void KivoControllerPanel::showInputs() {
    if (!hub_ || !hub_->inputService()) return;
    QStringList lines;
    for (const MidiInputInfo& info : hub_->inputService()->inputs()) {
        // Being switched off is tested first, so a disabled input reads "switched off" whatever
        // its open flag says.
        const QString state = !info.enabled ? pickFor(this, "switched off", "desactivada", "desligada")
                              : info.open  ? pickFor(this, "connected", "conectada", "conectada")
                                           : pickFor(this, "not connected", "sin conectar", "sem conexão");
        lines.append(info.input.name + QStringLiteral(" · ") + state);
    }
    status_->setText(lines.isEmpty() ? pickFor(this, "No controller found: plug one in",
                                               "No se encontró ninguna controladora: conecta una",
                                               "Nenhuma controladora encontrada: conecte uma")
                                     : pickFor(this, "Controllers found", "Controladoras encontradas",
                                               "Controladoras encontradas"));
    inputs_->setText(lines.join(QLatin1Char('\n')));
    // Hidden when there are no lines, so that an empty label takes no room below the status.
    inputs_->setVisible(!lines.isEmpty());
}

// Draws the session's current stage. It can be called at any time and as often as needed, since it
// only reads the session and sets the label and the conflict row.
void KivoControllerPanel::showStage() {
    if (!session_) return;
    const ControllerLearnStage stage = session_->stage();
    // The label is translated here, before the choice of text, and stays empty when no action is
    // in conflict.
    const QString conflicting = session_->conflictingActionId() ? kivoActionLabel(this, *session_->conflictingActionId())
                                                                : QString();
    // The general idle text asks the user to choose an action; after Learn was pressed that is
    // done, so the prompt names the action instead.
    if (stage == ControllerLearnStage::idle && learning_)
        stage_->setText(pickFor(this, "Move the control for %1 on the controller", "Mueve en la controladora el control para %1",
                                "Mexa na controladora o controle para %1")
                            .arg(kivoActionLabel(this, *learning_)));
    else
        stage_->setText(stageText(this, stage, conflicting));
    // Set on each call, so the two answers vanish as soon as the session leaves the conflict
    // stage.
    conflictRow_->setVisible(stage == ControllerLearnStage::conflict);
}

}  // namespace quorvalen
