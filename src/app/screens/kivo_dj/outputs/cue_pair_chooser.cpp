/*
 * Lets the user choose which channels carry the master and which the headphones, and shows why a
 * choice is locked or was turned down. Listeners on the service's state and refusal call
 * showState, which refills the controls from the service. A change by the user goes through
 * choose, which reads the controls into one MapChoice and hands it to send; the answer is kept in
 * lastRefusal_ and put on screen by showState. The showing_ flag and the signal blockers keep a
 * refill from being taken for a choice of the user's.
 */
#include "screens/kivo_dj/outputs/cue_pair_chooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_form_style.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"

namespace quorvalen {

namespace {
const QColor kNoteColour = QColor::fromRgba(0xFFFFB74D);
constexpr int kLargestPairs = 8;  // 16 channels offered at most

// The pair is named by its first channel, counted from 1: pair 3 reads "Channels 3–4".
QString pairText(const QWidget* context, int pair) {
    return pickFor(context, "Channels %1–%2", "Canales %1–%2", "Canais %1–%2").arg(pair).arg(pair + 1);
}
}  // namespace

QString mapChangeText(const QWidget* context, MapChangeOutcome outcome) {
    switch (outcome) {
    case MapChangeOutcome::applied: return {};
    case MapChangeOutcome::refusedDeckOnAir:
        return pickFor(context, "Stop the decks on air to change where the headphones go",
                       "Detén los decks en el aire para cambiar a dónde van los auriculares",
                       "Pare os decks no ar para mudar para onde vai o fone");
    case MapChangeOutcome::refusedSoundPlaying:
        return pickFor(context, "Wait for the sound playing to end to change where the headphones go",
                       "Espera a que termine el sonido para cambiar a dónde van los auriculares",
                       "Espere o som terminar para mudar para onde vai o fone");
    case MapChangeOutcome::refusedSetRecording:
        return pickFor(context, "Stop recording the set to change where the headphones go",
                       "Detén la grabación del set para cambiar a dónde van los auriculares",
                       "Pare a gravação do set para mudar para onde vai o fone");
    case MapChangeOutcome::refusedSamePair:
        return pickFor(context, "Master and headphones need different channels",
                       "El máster y los auriculares necesitan canales distintos",
                       "O master e o fone precisam de canais diferentes");
    case MapChangeOutcome::refusedDevice:
        return pickFor(context, "The output did not take this map: it plays in stereo",
                       "La salida no aceptó este reparto: suena en estéreo",
                       "A saída não aceitou esta divisão: toca em estéreo");
    }
    // Reached only by a value outside the cases above, which then shows no note.
    return {};
}

CuePairChooser::CuePairChooser(KivoOutputService& service, QWidget* parent) : QWidget(parent), service_(service) {
    setObjectName(QStringLiteral("kivoCuePairs"));
    setStyleSheet(kivoFormStyle());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    title_ = new QLabel;
    applyTextStyle(title_, KivoTextStyles::bold15());
    column->addWidget(title_);

    split_ = new QCheckBox;
    split_->setObjectName(QStringLiteral("kivoCueSplit"));
    side_ = new QComboBox;
    side_->setObjectName(QStringLiteral("kivoCueSplitSide"));
    column->addWidget(split_);
    column->addWidget(side_, 0, Qt::AlignLeft);

    pairs_ = new QWidget;
    auto* pairsRow = new QHBoxLayout(pairs_);
    pairsRow->setContentsMargins(0, 0, 0, 0);
    masterLabel_ = new QLabel;
    cueLabel_ = new QLabel;
    masterPair_ = new QComboBox;
    masterPair_->setObjectName(QStringLiteral("kivoCueMasterPair"));
    cuePair_ = new QComboBox;
    cuePair_->setObjectName(QStringLiteral("kivoCuePairChoice"));
    for (QLabel* label : {masterLabel_, cueLabel_}) applyTextStyle(label, KivoTextStyles::semibold14());
    pairsRow->addWidget(masterLabel_);
    pairsRow->addWidget(masterPair_, 1);
    pairsRow->addSpacing(12);
    pairsRow->addWidget(cueLabel_);
    pairsRow->addWidget(cuePair_, 1);
    column->addWidget(pairs_);

    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("kivoCueMapNote"));
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    applyTextStyle(note_, KivoTextStyles::semibold14(kNoteColour));
    column->addWidget(note_);

    // toggled also fires when code sets the box, so showState has to block it; activated fires
    // only when the user picks an entry.
    connect(split_, &QCheckBox::toggled, this, [this] { choose(); });
    connect(side_, &QComboBox::activated, this, [this] { choose(); });
    connect(masterPair_, &QComboBox::activated, this, [this] { choose(Pair::master); });
    connect(cuePair_, &QComboBox::activated, this, [this] { choose(Pair::cue); });
    fillTexts();
    showState();
    stateKey_ = service_.state().addListener([this] { showState(); });
    refusalKey_ = service_.refusal().addListener([this] { showState(); });
}

// A send still waiting for its answer holds its own share of this flag, reads false when it
// resumes and leaves the destroyed members alone.
CuePairChooser::~CuePairChooser() {
    *alive_ = false;
    service_.state().removeListener(stateKey_);
    service_.refusal().removeListener(refusalKey_);
}

void CuePairChooser::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The texts are picked with this widget as context, so a move to another parent refreshes them
    // just as a new language does.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) fillTexts();
}

// A USB interface with 4 channels gets the pairs and one with 2 the split; a cable gets the split
// whatever its channel count. A USB interface with 1 or 3 channels falls through to none, which
// hides the whole widget.
CuePairChooser::Form CuePairChooser::formOf(const ActiveAudioOutput& output) {
    if (output.kind == OutputKind::usbInterface && output.channelCount >= 4) return Form::pairs;
    if (output.kind == OutputKind::cable || (output.kind == OutputKind::usbInterface && output.channelCount == 2))
        return Form::split;
    return Form::none;
}

void CuePairChooser::fillTexts() {
    title_->setText(pickFor(this, "Headphones on this output", "Auriculares en esta salida", "Fone nesta saída"));
    split_->setText(pickFor(this, "Split: master on one side, headphones on the other",
                            "Dividir: el máster en un lado, los auriculares en el otro",
                            "Dividir: o master de um lado, o fone do outro"));
    masterLabel_->setText(pickFor(this, "Master", "Máster", "Master"));
    cueLabel_->setText(pickFor(this, "Headphones", "Auriculares", "Fone"));
    // Clearing the list loses the chosen side; the showState at the end sets it again from the
    // service's state.
    const QSignalBlocker blockSide(side_);
    side_->clear();
    side_->addItem(pickFor(this, "Master on the left", "Máster a la izquierda", "Master à esquerda"));
    side_->addItem(pickFor(this, "Master on the right", "Máster a la derecha", "Master à direita"));
    showState();
}

QString CuePairChooser::noteText() const { return note_->text(); }

void CuePairChooser::showState() {
    if (service_.isDisposed()) return;
    showing_ = true;
    const KivoOutputState& state = service_.state().value();
    const Form form = formOf(state.output);
    const std::optional<MapChangeOutcome> refusal = service_.refusal().value();
    setVisible(form != Form::none);
    split_->setVisible(form == Form::split);
    side_->setVisible(form == Form::split);
    pairs_->setVisible(form == Form::pairs);
    {
        // Without the blockers setChecked would emit toggled, and the state just received would go
        // back to the service as a new choice.
        const QSignalBlocker blockSplit(split_), blockSide(side_), blockMaster(masterPair_), blockCue(cuePair_);
        split_->setChecked(state.splitEnabled);
        side_->setCurrentIndex(state.splitSide == SplitSide::masterRight ? 1 : 0);
        // Six channels give 3 pairs with the data 1, 3 and 5; an odd last channel is dropped, and
        // 20 channels stop at 8 pairs.
        const int pairs = std::min(state.output.channelCount / 2, kLargestPairs);
        for (QComboBox* box : {masterPair_, cuePair_}) {
            box->clear();
            for (int i = 0; i < pairs; ++i) box->addItem(pairText(this, 2 * i + 1), 2 * i + 1);
        }
        // findData gives -1 for a pair the output does not offer. The box then has no selection,
        // and choose falls back to the state's value.
        masterPair_->setCurrentIndex(masterPair_->findData(state.masterPair));
        cuePair_->setCurrentIndex(cuePair_->findData(state.cuePair));
    }
    // A standing refusal of whatever kind locks the controls, while the note below treats
    // refusedDevice apart from the others.
    const bool free = !refusal.has_value();
    split_->setEnabled(free);
    side_->setEnabled(free && state.splitEnabled);
    masterPair_->setEnabled(free);
    cuePair_->setEnabled(free);
    // Why it may not change now, else what the last choice met.
    if (refusal && *refusal != MapChangeOutcome::refusedDevice) note_->setText(mapChangeText(this, *refusal));
    else note_->setText(lastRefusal_ ? mapChangeText(this, *lastRefusal_) : QString());
    note_->setVisible(!note_->text().isEmpty());
    showing_ = false;
}

// Sends the whole map even when one control moved. moved names the pair box the user touched, so
// that the other one gives way; the split and side controls pass none.
void CuePairChooser::choose(std::optional<Pair> moved) {
    if (showing_ || service_.isDisposed()) return;
    KivoOutputService::MapChoice choice;
    choice.splitEnabled = split_->isChecked();
    choice.splitSide = side_->currentIndex() == 1 ? SplitSide::masterRight : SplitSide::masterLeft;
    const KivoOutputState& state = service_.state().value();
    choice.masterPair = masterPair_->currentData().isValid() ? masterPair_->currentData().toInt() : state.masterPair;
    choice.cuePair = cuePair_->currentData().isValid() ? cuePair_->currentData().toInt() : state.cuePair;
    // A pair taken by the other one: they swap.
    if (moved == Pair::master && choice.masterPair == choice.cuePair) choice.cuePair = state.masterPair;
    // With master on 1 and headphones on 3, picking 1 for the headphones makes both 1, so the
    // master takes the old headphone pair, 3.
    if (moved == Pair::cue && choice.cuePair == choice.masterPair) choice.masterPair = state.cuePair;
    detach(send(choice), "kivo_cue_pairs");
}

// The widget may be destroyed during the wait, so the flag is copied into the coroutine first and
// checked before a member is touched.
QCoro::Task<void> CuePairChooser::send(KivoOutputService::MapChoice choice) {
    const std::shared_ptr<bool> alive = alive_;
    auto choosing = service_.chooseMap(choice);
    const MapChangeOutcome outcome = co_await std::move(choosing);
    if (!*alive) co_return;
    // An applied choice clears the earlier refusal. The refill that follows also puts the controls
    // back to the service's values when a choice was turned down.
    lastRefusal_ = outcome == MapChangeOutcome::applied ? std::nullopt : std::optional(outcome);
    showState();
}

}  // namespace quorvalen
