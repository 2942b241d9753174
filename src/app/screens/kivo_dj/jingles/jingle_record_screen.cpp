/*
 * Shows the microphone recording page as the body of a JinglesScreen and keeps it in step with a
 * JingleRecorder. refresh() redraws everything from the recorder's state and the screen's own
 * flags, and follows each change of either. Recording, stopping, preview, save and discard go
 * through run(), which admits one action at a time and turns expected errors into message_.
 * Leaving goes through canClose(), which asks about an unsaved take first. Coroutines can outlive
 * the widget, so they hold a QPointer to it and their own recorder handle, and test the pointer
 * after a wait before they use the screen.
 */
#include "screens/kivo_dj/jingles/jingle_record_screen.h"

#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/jingles/jingle_action.h"
#include "screens/kivo_dj/jingles/jingle_question_pane.h"
#include "screens/kivo_dj/jingles/jingle_waveform.h"
#include "screens/kivo_dj/jingles/jingles_screen.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/library/phone_audio_screen.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/speaker_rehearsal_confirm.h"
#include "widgets/line_icon.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace {

constexpr const char* kTag = "jingle_record_screen";
const QColor kRecordAmber = QColor::fromRgba(0xFFFFB020);
const QColor kRed = QColor::fromRgba(0xFFE5484D);
const QColor kGreyInk = QColor::fromRgba(0xFF9A9AA2);

bool bluetooth(OutputKind kind) {
    return kind == OutputKind::bluetoothMusic || kind == OutputKind::bluetoothCall || kind == OutputKind::bluetoothLe;
}

}  // namespace

// The round record button: 112 across, the record mark and the caption in capitals, red when enabled.
class JingleRecordButton : public KivoPressable {
public:
    static constexpr int kSize = 112;

    // The base class needs its options before this body runs, so a lambda called on the spot
    // builds them. The radius is half the size, 56 of 112, which makes the button a circle.
    explicit JingleRecordButton(std::function<void()> onTap, QWidget* parent)
        : KivoPressable(
              [&] {
                  KivoPressable::Options o;
                  o.key = QStringLiteral("jingle-record-start");
                  o.onTap = std::move(onTap);
                  o.radius = kSize / 2.0;
                  o.borderWidth = 0;
                  return o;
              }(),
              nullptr, parent) {
        setFixedSize(kSize, kSize);
    }
    // paintEvent() draws caption_ itself, so a change needs its own update().
    void setCaption(const QString& caption) {
        caption_ = caption;
        setAccessibleName(caption);
        setText(caption);
        update();
    }
    void setOn(bool on) {
        setPressableEnabled(on);
        setColours(on ? kRed : QColor::fromRgba(0xFF2A2A30), QColor());
    }

protected:
    // The base paints the coloured disc first and the ink goes on top. With a height of 112 the
    // mark is centred at 44 and covers 30 to 58, and the caption box covers 66 to 88, so the two
    // do not touch.
    void paintEvent(QPaintEvent* event) override {
        KivoPressable::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = isEnabled() ? QColor(Qt::white) : QColor::fromRgba(0xFF5C5C64);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(width() / 2.0, height() / 2.0 - 12), 14, 14);
        painter.setPen(ink);
        painter.setFont(KivoTextStyles::heavy14().font(font()));
        painter.drawText(QRect(4, height() / 2 + 10, width() - 8, 22), Qt::AlignCenter, caption_.toUpper());
    }

private:
    QString caption_;
};

// The order matters: the recorder must exist before its state is handed to JinglesScreen,
// buildContent() must have made name_ before it is connected, and jingles_ must be set before
// refresh() calls it.
JingleRecordScreen::JingleRecordScreen(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("jingle-record-screen"));
    recorder_ = inputs_.createRecorder();
    QWidget* content = buildContent();
    JinglesScreen::Inputs screen;
    screen.library = inputs_.library;
    screen.outputs = inputs_.outputs;
    screen.touchLock = inputs_.touchLock;
    screen.onRecord = [] {};
    screen.onPhrase = inputs_.onPhrase;
    screen.body = content;
    screen.recording = recorder_->recording();
    screen.opening = JinglesOpening::list;
    jingles_ = new JinglesScreen(std::move(screen), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(jingles_);

    connect(recorder_.get(), &JingleRecorder::changed, this, [this] { recorderChanged(); });
    // textChanged also fires for setText(), so default names set by this screen reach the recorder
    // just like typed ones. The refresh is needed because Save depends on the name not being
    // blank.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        recorder_->setName(text);
        refresh();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        lifecycle_ = connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // The user may have changed the microphone permission in the system settings while the
            // app was in the background, so it is read again on return. run() ignores the request
            // while another action is busy.
            if (state != Qt::ApplicationActive) return;
            auto recorder = recorder_;
            start(run([recorder]() -> QCoro::Task<void> { co_await recorder->refreshPermission(); }));
        });
    // Set before the first arrangeCut(), because resizeEvent() arranges the grid again only when
    // this flag flips.
    compact_ = width() < kCompactBelow;
    arrangeCut();
    refresh();
}

JingleRecordScreen::~JingleRecordScreen() {
    // Comes first, so that answerDiscard() below skips refresh() and no new question or action can
    // begin during destruction.
    disposed_ = true;
    if (panels_) panels_->unguardClose(this);
    // A coroutine may still be waiting for the answer. It resumes with no, which keeps it from
    // going on to discard the take by itself.
    answerDiscard(false);
    disconnect(lifecycle_);
    // Disposing the recorder, or destroying the child widgets after this body, could still send
    // signals; they must no longer reach a screen that is being taken down.
    disconnect(recorder_.get(), nullptr, this, nullptr);
    disconnect(name_, nullptr, this, nullptr);
    recorder_->dispose();
}

QString JingleRecordScreen::text(const char* en, const char* es, const char* pt) const {
    return pickFor(this, en, es, pt);
}

QString JingleRecordScreen::defaultName() const {
    return inputs_.library->uniqueName(text("Call", "Llamada", "Chamada"));
}

QString JingleRecordScreen::nameText() const { return name_->text(); }

// Cuts off the part below a millisecond: 1234567 microseconds becomes 1234 ms.
QString JingleRecordScreen::elapsedText(std::chrono::microseconds elapsed) {
    return PhoneAudioScreen::durationText(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed));
}

// Button and signal handlers are plain functions that cannot co_await, so they hand their task
// over here and it runs under this screen's tag.
void JingleRecordScreen::start(QCoro::Task<void> task) { detach(std::move(task), kTag); }

// The guard is looked up on every show, since the screen may by then sit in another panel. The
// name is filled in only on the first show, so hiding and showing again keeps what the user typed.
void JingleRecordScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    guard();
    if (!namesReady_) {
        namesReady_ = true;
        // A record saved before the first show is noted as already seen, otherwise
        // recorderChanged() would take it for a new one and replace the name.
        if (recorder_->saved()) lastSavedId_ = recorder_->saved()->id();
        name_->setText(defaultName());
    }
}

void JingleRecordScreen::guard() {
    KivoPanelController* controller = nullptr;
    try {
        controller = &KivoPanelHost::of(this);
    } catch (const std::exception&) {
        return;  // not in a desk panel
    }
    // Showing the screen again in the same panel must not register a second guard.
    if (controller == panels_) return;
    if (panels_) panels_->unguardClose(this);
    panels_ = controller;
    QPointer<JingleRecordScreen> self(this);
    // The panel may call this after the screen has gone; then there is nothing left to protect and
    // closing is allowed.
    panels_->guardClose(this, [self]() -> QCoro::Task<bool> {
        if (!self) co_return true;
        co_return co_await self->canClose();
    });
}

// Decides whether the screen may be left, for the panel's guard as well as for back(). It does not
// pass through run(), so a busy action cannot block leaving. A no keeps the take and the recorder
// as they are; otherwise the take is discarded before the recorder is closed. After the question
// only the local recorder handle is used.
QCoro::Task<bool> JingleRecordScreen::canClose() {
    QPointer<JingleRecordScreen> self(this);
    auto recorder = recorder_;
    if (recorder->hasUnsavedTake()) {
        const bool yes = co_await askDiscard();
        if (!yes) co_return false;
    }
    co_await recorder->discard();
    co_await recorder->close();
    co_return true;
}

QCoro::Task<bool> JingleRecordScreen::askDiscard() {
    // Only one question can be open. A second request, such as closing the panel while again() is
    // asking, gets no at once and leaves the first one waiting.
    if (discard_ || disposed_) co_return false;
    SharedCompletion<bool> answer;
    // The member lets answerDiscard() find the question and makes refresh() show its page. The
    // local copy is the one awaited, because the member is cleared before the answer is given.
    discard_ = answer;
    refresh();
    const bool yes = co_await answer.future();
    co_return yes;
}

// Clears discard_ and redraws before completing, because the waiting coroutine may ask again or
// leave the screen once it has its answer. Nothing here touches the screen after complete().
// Without an open question the call does nothing.
void JingleRecordScreen::answerDiscard(bool yes) {
    if (!discard_) return;
    SharedCompletion<bool> answer = *discard_;
    discard_.reset();
    if (!disposed_) refresh();
    answer.complete(yes);
}

void JingleRecordScreen::recorderChanged() {
    // The recorder can save without the Save button, as when a deck starts. Comparing ids gives
    // each new record one fresh default name, while other changes leave the typed name alone.
    if (namesReady_ && recorder_->saved() && recorder_->saved()->id() != lastSavedId_) {
        lastSavedId_ = recorder_->saved()->id();
        name_->setText(defaultName());
    }
    refresh();
}

// Runs one user action with the buttons blocked. A call while busy is dropped, not queued. The
// action is taken by value so that it lives in this coroutine's frame: the callers pass lambda
// coroutines, whose captures must stay alive while they are suspended.
QCoro::Task<void> JingleRecordScreen::run(std::function<QCoro::Task<void>()> action) {
    if (busy_ || disposed_) co_return;
    QPointer<JingleRecordScreen> self(this);
    busy_ = true;
    refresh();
    // Holds an unexpected error until busy_ has been cleared below; rethrowing it from the catch
    // block would leave the screen blocked.
    std::exception_ptr passOn;
    try {
        co_await action();
    } catch (const KivoArgumentError& refused) {
        // Only the taken name is the user's to mend; other argument errors are faults.
        if (refused.name() == QLatin1String("name") && refused.message() == QLatin1String("taken")) {
            if (self)
                self->message_ = self->text("A jingle with this name already exists", "Ya existe un jingle con este nombre",
                                            "Já existe uma vinheta com este nome");
        } else {
            passOn = std::current_exception();
        }
    } catch (const JingleFileError&) {
        if (self)
            self->message_ = self->text("The recording could not be saved", "No se pudo guardar la grabación",
                                        "Não foi possível guardar a gravação");
    } catch (const JingleFormatError&) {
        if (self)
            self->message_ = jingleUnreadableText(self);
    } catch (...) {
        passOn = std::current_exception();
    }
    // The screen may have been destroyed while the action was suspended. An unexpected error is
    // passed on even then.
    if (self) {
        self->busy_ = false;
        self->refresh();
    }
    if (passOn) std::rethrow_exception(passOn);
}

// The part of recording shared by startRecording() and again(). It expects to run inside run(),
// which does the busy handling and the final refresh.
QCoro::Task<void> JingleRecordScreen::startBody() {
    QPointer<JingleRecordScreen> self(this);
    auto recorder = recorder_;
    const std::optional<JingleRecordBlock> result = co_await recorder->start();
    if (!self) co_return;
    // With no block, or one that recordBlock() still reports, message_ is cleared: the block row
    // in refresh() gives a lasting reason, except for busy. A block that has already passed would
    // show nowhere else, so its reason goes into message_.
    if (!result || result == recorder->recordBlock())
        self->message_.reset();
    else
        self->message_ = self->reasonText(*result);
}

QCoro::Task<void> JingleRecordScreen::startRecording() {
    QPointer<JingleRecordScreen> self(this);
    // Calls are made before their co_await: temporaries inside a co_await expression are not safe here.
    auto starting = run([self]() -> QCoro::Task<void> {
        if (self) co_await self->startBody();
    });
    co_await std::move(starting);
}

// Asks within run(), so the other actions stay blocked while the question is open; answerDiscard()
// does not look at busy_ and can still close it. Answering no keeps the take and starts nothing.
QCoro::Task<void> JingleRecordScreen::again() {
    QPointer<JingleRecordScreen> self(this);
    auto recorder = recorder_;
    auto starting = run([self, recorder]() -> QCoro::Task<void> {
        if (recorder->hasUnsavedTake()) {
            const bool yes = self ? co_await self->askDiscard() : false;
            if (!yes) co_return;
        }
        co_await recorder->discard();
        // Calls startBody() and not startRecording(), whose nested run() would find busy_ set and
        // drop the recording.
        if (self) co_await self->startBody();
    });
    co_await std::move(starting);
}

QCoro::Task<void> JingleRecordScreen::previewBody() {
    QPointer<JingleRecordScreen> self(this);
    auto recorder = recorder_;
    const JingleTriggerOutcome outcome = co_await recorder->playCut();
    if (!self) co_return;
    // The flag is only set here; the refresh() at the end of run() then brings up the speaker
    // question. Any other outcome clears it.
    self->speakerConfirmation_ = outcome == JingleTriggerOutcome::needsConfirmation;
    // The listed outcomes have a text of their own. The rest fall back to the text for a jingle
    // that cannot be read.
    switch (outcome) {
        case JingleTriggerOutcome::blockedByMeasurement:
        case JingleTriggerOutcome::blockedAfterDrop:
        case JingleTriggerOutcome::cancelledByPanic:
        case JingleTriggerOutcome::played:
        case JingleTriggerOutcome::needsConfirmation: self->message_ = jingleTriggerText(self, outcome); break;
        default: self->message_ = jingleUnreadableText(self);
    }
}

QCoro::Task<void> JingleRecordScreen::preview() {
    QPointer<JingleRecordScreen> self(this);
    auto previewing = run([self]() -> QCoro::Task<void> {
        if (self) co_await self->previewBody();
    });
    co_await std::move(previewing);
}

QCoro::Task<void> JingleRecordScreen::save() {
    QPointer<JingleRecordScreen> self(this);
    auto recorder = recorder_;
    auto saving = run([self, recorder]() -> QCoro::Task<void> {
        const std::optional<JingleRecord> record = co_await recorder->save();
        // Without a record there is nothing to announce, and the name stays for another try.
        if (!record || !self) co_return;
        self->message_ = self->text("Recording saved: ", "Grabación guardada: ", "Gravação guardada: ") + record->name();
        // Prepares the name for the next take once this one is saved. Setting it also passes it to
        // the recorder through textChanged.
        self->name_->setText(self->defaultName());
    });
    co_await std::move(saving);
}

QCoro::Task<void> JingleRecordScreen::back() {
    QPointer<JingleRecordScreen> self(this);
    const bool allowed = co_await canClose();
    // onBack may remove this screen, so it is the last thing done here, and the screen is tested
    // again because it may have gone while the question was open.
    if (allowed && self && self->inputs_.onBack) self->inputs_.onBack();
}

// Gives the user's way out of a block, used for the lasting row in refresh() and for the message
// of a failed start.
QString JingleRecordScreen::reasonText(JingleRecordBlock block) const {
    switch (block) {
        case JingleRecordBlock::setRecording:
            return text("Stop the set recording to record on the microphone",
                        "Detén la grabación del set para grabar con el micrófono",
                        "Pare a gravação do set para gravar no microfone");
        case JingleRecordBlock::transitionArmed:
            return text("A transition is armed: turn it off to record", "Hay una transición armada: desactívala para grabar",
                        "Há uma passagem armada: desligue-a para gravar");
        case JingleRecordBlock::microphoneDenied:
            return text("Recording needs the microphone permission", "Grabar necesita el permiso del micrófono",
                        "Gravar precisa da permissão do microfone");
        // This one block can come from a deck or from a jingle, so the decks are read to choose
        // the advice. One playing deck is enough for the deck text; if neither plays, or the
        // engine cannot be read, the jingle text is used.
        case JingleRecordBlock::bluetoothBusy: {
            bool deckPlaying = false;
            try {
                const KivoSnapshot snapshot = inputs_.library->engine().readSnapshot();
                deckPlaying = snapshot.deckA.state == DeckState::playing || snapshot.deckB.state == DeckState::playing;
            } catch (const KivoStateError&) {
                // A disposed engine plays no deck.
            }
            if (deckPlaying) return text("Stop the decks to record", "Detén los decks para grabar", "Pare os decks para gravar");
            return text("Wait for the jingle to end to record", "Espera a que termine el jingle para grabar",
                        "Espere a vinheta acabar para gravar");
        }
        // Also reached for busy, but refresh() hides the block row in that case.
        default:
            return text("The audio output could not be prepared", "No se pudo preparar la salida de audio",
                        "Não foi possível preparar a saída do som");
    }
}

// Creates the widgets once; refresh() supplies their texts, handlers and visibility. The stack
// order is fixed: question 0, speaker confirmation 1, recording page 2, and refresh() selects the
// last by its number. The stack has no parent here, as the constructor passes it on as the body of
// JinglesScreen.
QWidget* JingleRecordScreen::buildContent() {
    content_ = new QStackedWidget;
    content_->setObjectName(QStringLiteral("jingle-record-content"));

    discardPage_ = new JingleQuestionPane({QStringLiteral("jingle-record-discard-title"),
                                           QStringLiteral("jingle-record-keep-editing"),
                                           QStringLiteral("jingle-record-confirm-discard")},
                                          LineIconKind::deleteBin, [this](bool yes) { answerDiscard(yes); });
    content_->addWidget(discardPage_);

    // Stays empty until refresh() needs the speaker question and creates it as a child.
    confirmPage_ = new QWidget;
    confirmPage_->setObjectName(QStringLiteral("jingle-record-speaker"));
    content_->addWidget(confirmPage_);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("jingle-record-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the view, so texts wrap instead of running out sideways where
    // no scroll bar would reach them.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette colours = scroll->palette();
    colours.setColor(QPalette::Window, QColor::fromRgba(0xFF121215));
    scroll->setPalette(colours);
    recordingPage_ = new QWidget;
    recordingColumn_ = new QVBoxLayout(recordingPage_);
    recordingColumn_->setContentsMargins(0, 0, 6, 0);

    bluetoothRow_ = new QWidget(recordingPage_);
    auto* bluetoothLine = new QHBoxLayout(bluetoothRow_);
    bluetoothLine->setContentsMargins(0, 0, 0, 0);
    auto* bluetoothIcon = new LineIcon(LineIconKind::bluetooth, 20, bluetoothRow_);
    bluetoothIcon->setColor(kRecordAmber);
    bluetoothText_ = jingleTextLabel(KivoTextStyles::semibold14(kRecordAmber), bluetoothRow_, QStringLiteral("jingle-record-bluetooth"));
    bluetoothText_->setWordWrap(true);
    bluetoothLine->addWidget(bluetoothIcon);
    bluetoothLine->addWidget(bluetoothText_, 1);
    recordingColumn_->addWidget(bluetoothRow_);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    JingleAction::Options backOptions;
    backOptions.icon = LineIconKind::arrowBack;
    backOptions.key = QStringLiteral("jingle-record-back");
    backAction_ = new JingleAction(backOptions, recordingPage_);
    title_ = jingleTextLabel(KivoTextStyles::bold18(), recordingPage_, QStringLiteral("jingle-record-title"));
    dot_ = new QWidget(recordingPage_);
    dot_->setObjectName(QStringLiteral("jingle-record-dot"));
    dot_->setFixedSize(14, 14);
    // Has the plain widget draw its style sheet background. A radius of 7 on a 14 by 14 square
    // gives a round dot.
    dot_->setAttribute(Qt::WA_StyledBackground);
    dot_->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;").arg(kRed.name()));
    elapsed_ = jingleTextLabel(KivoTextStyles::heavy18(), recordingPage_, QStringLiteral("jingle-record-elapsed"));
    titleRow->addWidget(backAction_);
    // The title takes the spare width, which pushes the dot and the elapsed time to the right
    // edge.
    titleRow->addWidget(title_, 1);
    titleRow->addWidget(dot_);
    titleRow->addWidget(elapsed_);
    recordingColumn_->addLayout(titleRow);

    notice_ = jingleTextLabel(KivoTextStyles::semibold14(kRecordAmber), recordingPage_, QStringLiteral("jingle-record-notice"));
    notice_->setWordWrap(true);
    recordingColumn_->addWidget(notice_);

    recordingBox_ = new QWidget(recordingPage_);
    auto* recordingLine = new QVBoxLayout(recordingBox_);
    recordingLine->setContentsMargins(0, 0, 0, 0);
    level_ = jingleTextLabel(KivoTextStyles::semibold14(), recordingBox_, QStringLiteral("jingle-record-level"));
    JingleAction::Options stopOptions;
    stopOptions.icon = LineIconKind::stop;
    stopOptions.key = QStringLiteral("jingle-record-stop");
    stopOptions.width = 240;
    stop_ = new JingleAction(stopOptions, recordingBox_);
    recordingLine->addWidget(level_);
    recordingLine->addWidget(stop_, 0, Qt::AlignHCenter);
    recordingColumn_->addWidget(recordingBox_);

    idleBox_ = new QWidget(recordingPage_);
    auto* idle = new QVBoxLayout(idleBox_);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(12);
    blockRow_ = new QWidget(idleBox_);
    auto* blockLine = new QHBoxLayout(blockRow_);
    blockLine->setContentsMargins(0, 0, 0, 0);
    blockBluetooth_ = new LineIcon(LineIconKind::bluetooth, 20, blockRow_);
    blockBluetooth_->setColor(kRecordAmber);
    auto* pause = new LineIcon(LineIconKind::pause, 20, blockRow_);
    pause->setColor(kRecordAmber);
    blockText_ = jingleTextLabel(KivoTextStyles::semibold14(kRecordAmber), blockRow_, QStringLiteral("jingle-record-block"));
    blockText_->setWordWrap(true);
    blockLine->addWidget(blockBluetooth_);
    blockLine->addWidget(pause);
    blockLine->addWidget(blockText_, 1);
    idle->addWidget(blockRow_);
    recordButton_ = new JingleRecordButton([this] { start(startRecording()); }, idleBox_);
    idle->addWidget(recordButton_, 0, Qt::AlignHCenter);
    JingleAction::Options fileOptions;
    fileOptions.icon = LineIconKind::audioFile;
    fileOptions.key = QStringLiteral("jingle-record-choose-file");
    fileOptions.width = 240;
    useFile_ = new JingleAction(fileOptions, idleBox_);
    // Copied from the file button so that both keep the same width; only the icon and the key
    // differ.
    JingleAction::Options settingsOptions = fileOptions;
    settingsOptions.icon = LineIconKind::gear;
    settingsOptions.key = QStringLiteral("jingle-record-settings");
    settings_ = new JingleAction(settingsOptions, idleBox_);
    idle->addWidget(useFile_, 0, Qt::AlignHCenter);
    idle->addWidget(settings_, 0, Qt::AlignHCenter);
    recordingColumn_->addWidget(idleBox_);

    takeBox_ = new QWidget(recordingPage_);
    auto* take = new QVBoxLayout(takeBox_);
    take->setContentsMargins(0, 0, 0, 0);
    take->setSpacing(10);
    waveform_ = new JingleWaveform(takeBox_);
    take->addWidget(waveform_);
    // Stays empty here. The four actions and the name field belong to takeBox_, but arrangeCut()
    // gives them their cells, as these depend on the screen's width.
    cutGrid_ = new QGridLayout;
    cutGrid_->setSpacing(8);
    JingleAction::Options cut;
    cut.icon = LineIconKind::restart;
    cut.key = QStringLiteral("jingle-record-again");
    again_ = new JingleAction(cut, takeBox_);
    cut.icon = LineIconKind::play;
    cut.key = QStringLiteral("jingle-record-preview");
    preview_ = new JingleAction(cut, takeBox_);
    cut.icon = LineIconKind::deleteBin;
    cut.key = QStringLiteral("jingle-record-discard");
    discardAction_ = new JingleAction(cut, takeBox_);
    cut.icon = LineIconKind::save;
    cut.key = QStringLiteral("jingle-record-save");
    save_ = new JingleAction(cut, takeBox_);
    name_ = new QLineEdit(takeBox_);
    name_->setObjectName(QStringLiteral("jingle-record-name"));
    name_->setFixedHeight(48);
    name_->setMinimumWidth(96);
    name_->setStyleSheet(QStringLiteral("QLineEdit { background: #1A1A1E; color: #DEDEDE; border: 1px solid #3A3A40;"
                                        " border-radius: 10px; padding: 0 12px; font-size: 15px; font-weight: 600; }"
                                        " QLineEdit:disabled { color: #5C5C64; }"));
    take->addLayout(cutGrid_);
    recordingColumn_->addWidget(takeBox_);
    // Takes the spare height, so the visible boxes stay together at the top.
    recordingColumn_->addStretch(1);

    scroll->setWidget(recordingPage_);
    content_->addWidget(scroll);
    return content_;
}

// Refills the grid for the current compact_ value. Deleting a layout item frees only the cell
// entry and not the widget, so the same actions and name field can be placed again.
void JingleRecordScreen::arrangeCut() {
    while (QLayoutItem* item = cutGrid_->takeAt(0)) delete item;
    // Column stretches outlive the items, so those of the previous arrangement are reset first.
    for (int c = 0; c < 5; ++c) cutGrid_->setColumnStretch(c, 0);
    // Compact actions shrink to kHeight, and refresh() empties their captions to match.
    const int width = compact_ ? JingleAction::kHeight : 240;
    for (JingleAction* action : {again_, preview_, discardAction_, save_}) action->setFixedWidth(width);
    if (compact_) {
        cutGrid_->addWidget(again_, 0, 0);
        cutGrid_->addWidget(preview_, 0, 1);
        cutGrid_->addWidget(name_, 0, 2);
        cutGrid_->addWidget(discardAction_, 0, 3);
        cutGrid_->addWidget(save_, 0, 4);
        // In one row the name field takes all the width that the four actions leave.
        cutGrid_->setColumnStretch(2, 1);
    } else {
        cutGrid_->addWidget(again_, 0, 0);
        cutGrid_->addWidget(preview_, 0, 1);
        // The name spans both action columns: 240 + 8 + 240 makes it 488 wide.
        cutGrid_->addWidget(name_, 1, 0, 1, 2);
        cutGrid_->addWidget(discardAction_, 2, 0);
        cutGrid_->addWidget(save_, 2, 1);
        // Column 2 is empty here and absorbs the spare width, which keeps the two 240 columns at
        // the left.
        cutGrid_->setColumnStretch(2, 1);
    }
    recordingColumn_->setSpacing(compact_ ? 6 : 12);
    waveform_->setFixedHeight(compact_ ? 64 : 176);
}

// Can be called at any time and as often as needed, since it derives the whole page from the
// current state. A new piece of state should be shown from here, not from the code that changes
// it.
void JingleRecordScreen::refresh() {
    if (disposed_) return;
    JingleRecorder& recorder = *recorder_;
    const bool idle = !busy_;
    // Work the recorder reports itself, which is separate from busy_: it can also be under way
    // without an action of this screen.
    const bool inFlight = recorder.starting() || recorder.stopping() || recorder.previewing() || recorder.saving();
    jingles_->setRecording(recorder.recording());

    discardPage_->setTexts(text("Discard the recording?", "¿Descartar la grabación?", "Descartar a gravação?"),
                           text("The recording you did not save will be discarded.",
                                "La grabación que no guardaste se descartará.",
                                "A gravação que você não guardou será descartada."),
                           text("Discard", "Descartar", "Descartar"));

    // The discard question wins over the speaker question, because a coroutine is waiting for its
    // answer. The speaker question comes back afterwards if its flag is still set.
    if (discard_) {
        content_->setCurrentWidget(discardPage_);
    } else if (speakerConfirmation_) {
        // Created once per question; later refreshes while it is open keep the same widget.
        if (!confirm_) {
            confirm_ = new SpeakerRehearsalConfirm(
                [this] {
                    // The gate has to be confirmed before the preview is tried again, otherwise
                    // playing could ask the same question once more. The flag is cleared in
                    // between so that the recording page is back when the preview starts.
                    if (inputs_.outputs) inputs_.outputs->soundGate().confirmSpeakerRehearsal();
                    speakerConfirmation_ = false;
                    refresh();
                    start(preview());
                },
                [this] {
                    speakerConfirmation_ = false;
                    refresh();
                },
                confirmPage_);
            confirm_->show();
        }
        content_->setCurrentWidget(confirmPage_);
    } else {
        content_->setCurrentIndex(2);
    }
    // Both callbacks above reach this point from inside confirm_, so it is removed with
    // deleteLater(); deleting it at once would destroy the object whose code is still running.
    if (!speakerConfirmation_ && confirm_) {
        confirm_->hide();
        confirm_->deleteLater();
        confirm_ = nullptr;
    }

    const bool onBluetooth = recorder.output() && bluetooth(recorder.output()->kind);
    bluetoothRow_->setVisible(onBluetooth);
    bluetoothText_->setText(compact_ ? text("With Bluetooth, recording can drop the sound",
                                            "Con Bluetooth, grabar puede cortar el sonido",
                                            "Com o Bluetooth, gravar pode derrubar o som")
                                     : text("With Bluetooth, recording on the microphone can drop the sound",
                                            "Con Bluetooth, grabar con el micrófono puede cortar el sonido",
                                            "Com o Bluetooth, gravar no microfone pode derrubar o som"));

    const QString backLabel = text("Back to list", "Volver a la lista", "Voltar à lista");
    backAction_->setLabel(backLabel);
    // Unlike the other actions, this one keeps its handler while busy, so the user can still
    // leave.
    backAction_->setOnPressed([this] { start(back()); });
    title_->setText(text("Record on the microphone", "Grabar con el micrófono", "Gravar no microfone"));
    dot_->setVisible(recorder.recording());
    elapsed_->setText(elapsedText(recorder.elapsed()));

    // The screen's own message hides the recorder's notice until startBody() or another outcome
    // clears it.
    std::optional<QString> notice = message_;
    if (!notice && recorder.notice()) {
        switch (*recorder.notice()) {
            case JingleRecorderNotice::savedByDeck:
                // The pieces join to, for example, "The deck started: Call was saved in Mine". If
                // the recorder has no saved record to name, the typed name stands in.
                notice = text("The deck started: ", "El deck empezó: ", "O deck começou: ") +
                         (recorder.saved() ? recorder.saved()->name() : name_->text()) +
                         text(" was saved in Mine", " se guardó en Mías", " ficou em Minhas");
                break;
            case JingleRecorderNotice::tooShort:
                notice = text("Recording too short: discarded", "Grabación demasiado corta: descartada",
                              "Gravação curta demais: descartada");
                break;
            case JingleRecorderNotice::saveFailed:
                notice = text("The recording could not be saved", "No se pudo guardar la grabación",
                              "Não foi possível guardar a gravação");
                break;
        }
    }
    notice_->setVisible(notice.has_value());
    notice_->setText(notice.value_or(QString()));

    recordingBox_->setVisible(recorder.recording());
    // Shown with one decimal, so -12.34 reads "-12.3 dBFS"; without a reading a dash takes the
    // number's place.
    const std::optional<double> level = recorder.level();
    level_->setText(text("Microphone: ", "Micrófono: ", "Microfone: ") +
                    (level ? QString::number(*level, 'f', 1) : QStringLiteral("—")) + QStringLiteral(" dBFS"));
    stop_->setCaption(text("Stop", "Parar", "Parar"));
    stop_->setLabel(stop_->caption());
    // The handlers below capture this copy, so a stop or discard that is still running does not
    // need the screen to reach the recorder.
    auto recorderHandle = recorder_;
    // While an action runs the button has no handler; run() would drop the press anyway.
    stop_->setOnPressed(idle ? std::function<void()>([this, recorderHandle] {
        start(run([recorderHandle]() -> QCoro::Task<void> { co_await recorderHandle->stop(); }));
    })
                             : nullptr);

    const bool hasTake = recorder.take().has_value();
    // Offered only when there is neither a recording nor a take, so recording over an existing
    // take has to go through again().
    idleBox_->setVisible(!recorder.recording() && !hasTake);
    const std::optional<JingleRecordBlock> block = recorder.recordBlock();
    // A merely busy recorder gets no row, as that passes without the user doing anything; the
    // record button is still disabled through canRecord().
    blockRow_->setVisible(block && *block != JingleRecordBlock::busy);
    blockBluetooth_->setVisible(block == JingleRecordBlock::bluetoothBusy);
    if (block) blockText_->setText(reasonText(*block));
    recordButton_->setCaption(text("Record", "Grabar", "Gravar"));
    recordButton_->setOn(recorder.canRecord() && idle);
    const QString fileText = text("Use a file", "Usar un archivo", "Usar um arquivo");
    useFile_->setCaption(fileText);
    useFile_->setLabel(fileText);
    useFile_->setOnPressed(idle ? inputs_.onUseFile : nullptr);
    const QString settingsText = text("Open settings", "Abrir los ajustes", "Abrir os ajustes");
    settings_->setCaption(settingsText);
    settings_->setLabel(settingsText);
    // Settings help only against a denied permission, so the button is hidden for other blocks.
    settings_->setVisible(block == JingleRecordBlock::microphoneDenied);
    QPointer<JingleRecordScreen> self(this);
    settings_->setOnPressed(idle && inputs_.openSettings ? std::function<void()>([this, self] {
        auto open = inputs_.openSettings;
        start(run([self, open]() -> QCoro::Task<void> {
            bool opened = false;
            // An exception is logged and then treated like a refusal to open, so the user gets the
            // same message in both cases. The function is copied into the action and the screen is
            // reached through self, since the app may spend a long time in the settings.
            try {
                opened = co_await open();
            } catch (const std::exception& error) {
                qWarning().noquote() << QStringLiteral("jingle_record_screen: settings: %1").arg(QString::fromUtf8(error.what()));
            }
            if (!opened && self)
                self->message_ = self->text("Settings could not be opened", "No se pudieron abrir los ajustes",
                                            "Não foi possível abrir os ajustes");
        }));
    })
                                                         : nullptr);

    takeBox_->setVisible(hasTake);
    JingleWaveform::Values wave;
    wave.peaks = recorder.peaks();
    // The take may be read only when there is one; otherwise the waveform gets a duration of 0.
    wave.duration = hasTake ? recorder.take()->durationSeconds() : 0;
    wave.cutStart = recorder.cutStart();
    wave.cutEnd = recorder.cutEnd();
    wave.startLabel = text("Cut start", "Inicio del corte", "Início do corte");
    wave.endLabel = text("Cut end", "Fin del corte", "Fim do corte");
    // Without onCut the range cannot be changed from here, so it stays the same while a preview or
    // a save is using it.
    if (hasTake && idle && !inFlight)
        wave.onCut = [recorderHandle](double start, double end) {
            try {
                // A refused range is logged here so that the exception does not travel back into
                // the waveform that made the call.
                recorderHandle->setCut(start, end);
            } catch (const std::exception& error) {
                qWarning().noquote() << QStringLiteral("jingle_record_screen: cut: %1").arg(QString::fromUtf8(error.what()));
            }
        };
    waveform_->setValues(std::move(wave));

    struct Cut {
        JingleAction* action;
        QString label;
        std::function<void()> onPressed;
    };
    const bool canUse = recorder.canUseCut();
    // A name made only of spaces counts as empty and keeps Save disabled.
    const bool named = !name_->text().trimmed().isEmpty();
    // Recording again and discarding need only an idle screen, so a take whose cut cannot be used
    // can still be thrown away. Playing also needs a usable cut, and saving a usable cut and a
    // name.
    const Cut cuts[] = {
        {again_, text("Record again", "Grabar de nuevo", "Gravar de novo"),
         idle ? std::function<void()>([this] { start(again()); }) : nullptr},
        {preview_, text("Play on the sound system", "Tocar en el sonido", "Tocar no som"),
         canUse && idle ? std::function<void()>([this] { start(preview()); }) : nullptr},
        {discardAction_, text("Discard", "Descartar", "Descartar"),
         idle ? std::function<void()>([this, recorderHandle] {
             start(run([recorderHandle]() -> QCoro::Task<void> { co_await recorderHandle->discard(); }));
         })
              : nullptr},
        {save_, text("Save", "Guardar", "Guardar"),
         canUse && idle && named ? std::function<void()>([this] { start(save()); }) : nullptr},
    };
    for (const Cut& cut : cuts) {
        cut.action->setLabel(cut.label);
        // Compact actions show only their icon; the label still carries the wording.
        cut.action->setCaption(compact_ ? QString() : cut.label);
        cut.action->setOnPressed(cut.onPressed);
    }
    const QString nameLabel = text("Name", "Nombre", "Nome");
    name_->setAccessibleName(nameLabel);
    name_->setPlaceholderText(nameLabel);
    // Keeps the user from changing the name during a save. Read-only stops typing but not
    // setText(), so save() and recorderChanged() can still put in the next default name.
    name_->setReadOnly(busy_ || inFlight);
}

void JingleRecordScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool compact = width() < kCompactBelow;
    // Only crossing kCompactBelow needs a new arrangement; for other sizes the layouts adapt by
    // themselves.
    if (compact == compact_) return;
    compact_ = compact;
    arrangeCut();
    refresh();
}

}  // namespace quorvalen
