/*
 * Runs the assisted alignment flow as one screen around a controller that holds the state. Each
 * controller notification calls rebuild(), which compares the state with what is shown, builds a
 * new step view when needed and puts it into the processor hold; the views' callbacks call the
 * controller again, which closes the loop. Starting a session is a coroutine that asks its
 * questions one by one and checks after each that the start is still wanted. The processor
 * connection supplies the controller's automation, and a wait with a notice places a way out in
 * the shared processor activity, which the screen withdraws later.
 */
#include "screens/ai_alignment/screen/ai_alignment_screen.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "navigation/orientation_lock.h"
#include "navigation/route.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "screens/ai_alignment/screen/end_view.h"
#include "screens/ai_alignment/screen/error_view.h"
#include "screens/ai_alignment/screen/leaving_view.h"
#include "screens/ai_alignment/screen/measuring_step_dispatch.h"
#include "screens/ai_alignment/screen/phase_header.h"
#include "screens/ai_alignment/screen/processor_hold.h"
#include "screens/ai_alignment/screen/thinking_view.h"
#include "screens/ai_alignment/services/mic_choice.h"
#include "screens/ai_alignment/services/phone_volume.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/config_step/config_step_view.h"
#include "screens/ai_alignment/widgets/client_input_source_return.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/ai_alignment/widgets/proposal_step_view.h"
#include "screens/ai_alignment/widgets/refusal_step_view.h"
#include "screens/ai_alignment/widgets/verdict_step_view.h"
#include "screens/ai_alignment/widgets/measure/live_signals.h"
#include "screens/ai_alignment/widgets/working_volume_view.h"
#include "screens/ai_alignment/widgets/prestart/pre_start_checks.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/device_control/services/alignment_automation/alignment_automation.h"
#include "screens/device_control/services/processor_connection.h"
#include "services/audio_device_provider.h"
#include "services/audio_route_service.h"
#include "services/processor_activity.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/branded_background_shell.h"
#include "widgets/frame_animation.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

// What an answer view shows besides its step: the question, the busy flag and the error.
QString answerKeyOf(const AiAlignmentFlowState& state) {
    // An empty key means that no answer view is due, and changeEvent() relies on that to skip its
    // rebuild. For question q7, busy and without an error, the key is "q7|1|"; once the busy flag
    // drops it is "q7|0|", and the difference makes rebuild() replace the view.
    const bool answers = state.step == AiAlignmentStep::proposal || state.step == AiAlignmentStep::refusal ||
                         state.step == AiAlignmentStep::verdict;
    if (!answers || !state.session || !state.session->pendingInterrupt) return {};
    return state.session->pendingInterrupt->id + QLatin1Char('|') + QString::number(state.busy) + QLatin1Char('|') +
           state.errorMessage.value_or(QString());
}

// Leaves out the busy flag and the error on purpose of comparison: a key that changed while this
// id did not means the same question drawn again, without a fade and with its scroll position
// kept.
QString questionOf(const AiAlignmentFlowState& state) {
    return state.session && state.session->pendingInterrupt ? state.session->pendingInterrupt->id : QString();
}

// Equal stretches above and below hold the child at mid-height. The box is returned without a
// parent, so the caller must pass it on to an owner.
QWidget* centred(QWidget* child) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

}  // namespace

// Builds the fixed frame (actions, phase header, note row, step area) once; what varies with the
// state is left to rebuild(). The badge and the button are created without a parent and get one
// when they are added to the action row.
AiAlignmentScreen::AiAlignmentScreen(AppScope& scope, Navigator& navigator,
                                     const AlignmentScreenControllerFactory& makeController,
                                     std::optional<QList<AiViaConfig>> initialVias, QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      navigator_(navigator),
      initialVias_(std::move(initialVias)),
      demoBadge_(new QLabel),
      endSession_(new QToolButton) {
    setObjectName("ai_alignment_screen");
    // Keyed by this object, so the destructor must close it with the same pointer.
    OrientationLock::openFor(this);
    // Must come before the first rebuild(), syncAutomation() and followTheWait() below, which all
    // use the controller without a null check.
    controller_ = makeController(scope_);

    demoBadge_->setObjectName("ai_demo_badge");
    demoBadge_->setText(QStringLiteral("DEMO"));
    demoBadge_->setFixedHeight(20);
    demoBadge_->setAlignment(Qt::AlignCenter);
    endSession_->setObjectName("ai_abandon_session");
    endSession_->setAutoRaise(true);
    endSession_->setIconSize(QSize(22, 22));
    connect(endSession_, &QToolButton::clicked, this, [this] { controller_->abandonSession(); });
    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    actionRow->addWidget(demoBadge_, 0, Qt::AlignVCenter);
    actionRow->addWidget(endSession_, 0, Qt::AlignVCenter);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    phase_ = new PhaseHeader(body);
    column->addWidget(phase_);
    noteRow_ = new QVBoxLayout;
    noteRow_->setContentsMargins(16, 4, 16, 4);
    column->addLayout(noteRow_);
    stepArea_ = new QWidget(body);
    stepArea_->setObjectName("ai_step_area");
    // The hold sits inside the step area and stays for the whole life of the screen; step views
    // are swapped inside it, so the fade and the enabled state are applied to the hold and not to
    // the single views.
    hold_ = new ProcessorHold({.connect = [] { ProcessorPuck::openPanel(); },
                               .resume = [this] { controller_->resumeAfterReconnect(); },
                               .prepareAgain = [this] { controller_->restartLevelSetup(); }},
                              stepArea_);
    auto* stepLayout = new QVBoxLayout(stepArea_);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    stepLayout->addWidget(hold_);
    column->addWidget(stepArea_, 1);
    stepIn_ = new FrameAnimation(scope_.scheduler(), kStepFade, this);
    connect(stepIn_, &FrameAnimation::ticked, this, [this] {
        // The value runs from 0 to 1 and drives both opacity and a small rise. For a hold 800
        // pixels high the offset is 16 at 0, 8 at 0.5 and 0 at 1. The cast gives null when no
        // effect is set, so such a tick only moves the hold.
        const double t = stepIn_->value();
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(hold_->graphicsEffect())) fade->setOpacity(t);
        hold_->move(0, int((1 - t) * 0.02 * hold_->height()));
        if (t >= 1) {
            // Removing the effect also deletes it, which ends the offscreen drawing it causes. The
            // layout is then invalidated because move() changed the position without the layout
            // knowing.
            hold_->setGraphicsEffect(nullptr);
            stepArea_->layout()->invalidate();
        }
    });

    BrandedBackgroundShell::Options options;
    options.title = pickFor(this, "Assisted Alignment", "Alineación asistida", "Alinhamento assistido");
    options.actions = {actions};
    options.body = body;
    shell_ = new BrandedBackgroundShell(std::move(options), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell_);

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { handleLifecycle(appLifecycleStateFor(state)); });
    // The direct call after it covers the state the controller already has. If the theme cannot be
    // found yet, rebuild() returns at once and showEvent() calls it again.
    listener_ = controller_->addListener([this] { rebuild(); });
    rebuild();
    // The automation is in place before the controller looks for an earlier give-back.
    QPointer<AiAlignmentScreen> self(this);
    // Posted to the event loop, so it runs after the constructor has finished, including the
    // syncAutomation() call further down.
    QMetaObject::invokeMethod(
        this, [self] {
            if (self) self->controller_->init(self->scope_.audioDevices());
        },
        Qt::QueuedConnection);
    // May be null; syncAutomation() then treats the processor as absent.
    connection_ = ProcessorConnection::instance();
    if (connection_) connect(connection_.get(), &ProcessorConnection::changed, this, &AiAlignmentScreen::syncAutomation);
    syncAutomation();
    // A second listener, kept apart from the rebuild because following the wait needs no theme and
    // must work even while rebuild() returns early.
    waitListener_ = controller_->addListener([this] { followTheWait(); });
    followTheWait();
}

// Connections and listeners go first so that nothing calls back into a screen that is being
// destroyed; the controller is disposed last, after the way out has been handed over for removal.
AiAlignmentScreen::~AiAlignmentScreen() {
    if (connection_) disconnect(connection_.get(), nullptr, this, nullptr);
    controller_->removeListener(waitListener_);
    takeBackTheWayOutOfTheWait();
    disconnect(qApp, nullptr, this, nullptr);
    controller_->removeListener(listener_);
    // The lock goes also when the controller's dispose fails.
    struct Unlock {
        const QObject* screen;
        ~Unlock() { OrientationLock::closeFor(screen); }
    } unlock{this};
    controller_->dispose();
}

// Losing the foreground for a moment (inactive) changes nothing; the controller is paused only for
// paused and detached.
void AiAlignmentScreen::handleLifecycle(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::paused:
        case AppLifecycleState::detached: controller_->handleAppPaused(); break;
        case AppLifecycleState::resumed: controller_->handleAppResumed(); break;
        case AppLifecycleState::inactive: break;
    }
}

void AiAlignmentScreen::showEvent(QShowEvent* event) {
    // The route may not be found on an early show, so the flag is set only after success and the
    // next show tries again. The guard holds a weak pointer: once the screen is gone, it lets the
    // route pop.
    if (!guardsBack_) {
        if (Route* route = ownRoute()) {
            guardsBack_ = true;
            route->setPopGuard([self = QPointer<AiAlignmentScreen>(this)] { return !self || self->allowsBack(); });
        }
    }
    rebuild();
    QWidget::showEvent(event);
}

// Compares the content pointer, so it finds the route only when this screen is itself the page.
// Callers must handle null.
Route* AiAlignmentScreen::ownRoute() const {
    for (Route* route : navigator_.routes())
        if (route->content() == this) return route;
    return nullptr;
}

// Back is refused while the automation is busy, except during a wait that shows a notice. A
// refusal is not silent: it asks the processor activity to explain itself, so calling this has a
// visible effect and it should not serve as a plain query.
bool AiAlignmentScreen::allowsBack() const {
    const bool waits = controller_->automationBusyText().has_value() && !controller_->isWaitingWithNotice();
    if (waits) ProcessorActivity::instance().explain();
    return !waits;
}

// Runs at construction and on every change of the connection. The attached controller is
// remembered through a weak reference, so remembering it does not keep it alive.
void AiAlignmentScreen::syncAutomation() {
    const std::shared_ptr<DeviceControlController> processor = connection_ ? connection_->controller() : nullptr;
    // A controller the connection replaced is followed too: the old one is disposed.
    if (processor != attachedProcessor_.lock() || (processor != nullptr) != controller_->hasAutomation()) {
        // Two tests lead here. A different controller is caught by the pointer comparison. If the
        // old one has died and none took its place, both pointers are null and equal, and only the
        // second test notices that the controller still has an automation, which is then replaced
        // by null.
        attachedProcessor_ = processor;
        controller_->setAutomation(processor ? std::make_shared<AlignmentAutomation>(processor) : nullptr);
    }
    // The end view's give-back button follows the processor that is connected now.
    for (ClientInputSourceReturn* button : findChildren<ClientInputSourceReturn*>())
        button->setDevice(controller_->clientInputSourceDevice());
}

// Keeps the shared way out in step with the wait, and is called on each controller notification,
// so it must be harmless to repeat.
void AiAlignmentScreen::followTheWait() {
    ProcessorActivity& activity = ProcessorActivity::instance();
    if (controller_->isWaitingWithNotice()) {
        // A way out that is already set, by this screen or by other code, is left alone; this also
        // prevents a new object on each notification.
        if (activity.wayOut()) return;
        QPointer<AiAlignmentScreen> self(this);
        waitWayOut_ = std::make_shared<const ProcessorActivityWayOut>(ProcessorActivityWayOut{
            pickFor(this, "Leave this screen", "Salir de esta pantalla", "Sair desta tela"),
            [self] {
                // The activity may still hold this callback after the screen has gone, hence the
                // weak pointer. Popping is limited to the moment when this screen's route is the
                // current one, so that a page opened above it is not closed in its place.
                if (!self) return;
                Route* route = self->ownRoute();
                if (route && self->navigator_.currentRoute() == route) self->navigator_.maybePop();
            },
            std::nullopt});
        activity.setWayOut(waitWayOut_);
        return;
    }
    // The pointer comparison makes sure that only the screen's own way out is cleared, not one
    // that other code has set since. The own reference is dropped in either case.
    if (waitWayOut_ && activity.wayOut() == waitWayOut_) activity.setWayOut(nullptr);
    waitWayOut_.reset();
}

void AiAlignmentScreen::takeBackTheWayOutOfTheWait() {
    if (!waitWayOut_) return;
    // Posted with the application as its context, because a call posted to the screen would be
    // discarded along with it. The lambda carries its own reference to the way out and never
    // touches the screen.
    QMetaObject::invokeMethod(
        qApp, [wayOut = waitWayOut_] {
            ProcessorActivity& activity = ProcessorActivity::instance();
            if (activity.wayOut() == wayOut) activity.setWayOut(nullptr);
        },
        Qt::QueuedConnection);
}

QWidget* AiAlignmentScreen::stepView() const { return hold_->content(); }

// Brings everything shown in line with the controller's state. It runs on each notification, on
// show and after a theme change, so a call without any change must keep the present view; the
// shown* members record what the last build was made for.
void AiAlignmentScreen::rebuild() {
    // Built once the screen is placed under the root, where its theme and language are known.
    if (!findThemeData(this)) return;
    const AiAlignmentFlowState& state = controller_->state();
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);

    demoBadge_->setVisible(state.isDemo);
    applyTextStyle(demoBadge_, AppTypography::badgeText(colors.onButtonFill));
    demoBadge_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 0 9px; }")
                                  .arg(colors.accent.name(), colors.onButtonFill.name()));
    // A session can be ended only while it exists, is not terminal and is not already being left.
    const bool hasSessionToEnd = state.session && !state.session->isTerminal() && !state.isLeaving;
    endSession_->setVisible(hasSessionToEnd);
    endSession_->setToolTip(pickFor(this, "End session", "Terminar sesión", "Encerrar sessão"));
    endSession_->setIcon(lineIcon(LineIconKind::logout, colors.appBarForeground, 22));

    phase_->setState(state);

    const QString note = controller_->automationNote();
    // The level and measuring steps do not get the chip, even when the controller has a note.
    const bool showsNote = !note.isEmpty() && state.step != AiAlignmentStep::levelSetup &&
                           state.step != AiAlignmentStep::measuring;
    // A changed text passes through both blocks: the old chip is deleted here and a new one is
    // made below. An unchanged text passes through neither, so the chip does not flicker.
    if (note_ && (!showsNote || note_->text() != note)) {
        delete note_;
        note_ = nullptr;
    }
    if (showsNote && !note_) {
        note_ = new InfoChip(LineIconKind::warning, note, InfoChipTone::warning, "ai_processor_note_banner");
        noteRow_->addWidget(note_, 0, Qt::AlignLeft);
    }

    // A step view is built again when the step (or the leaving) changes, or when another level view fits the
    // state (the level and measuring views take every new state); an answer view also when its question, the
    // busy flag or the error changes, entering again only for a new question.
    const bool newStep = !shownStep_ || *shownStep_ != state.step || shownLeaving_ != state.isLeaving;
    // The call does more than test: it hands the new state to the present view and reports whether
    // that view could take it. It is skipped for a new step, which includes the first build, so
    // the hold is never empty here.
    const bool otherLevelView =
        !newStep && !state.isLeaving && !measuring_step_dispatch::refresh(hold_->content(), *controller_, state);
    const QString answerKey = answerKeyOf(state);
    if (newStep || otherLevelView || answerKey != shownAnswerKey_) {
        // Separates a new question from the same one redrawn. When the key goes from "q7|0|" to
        // "q7|1|", the id is still q7, so the view is replaced without a fade and at its old
        // scroll position; going to q8 brings the fade and starts at the top.
        const bool newQuestion = newStep || otherLevelView || questionOf(state) != shownQuestion_;
        shownStep_ = state.step;
        shownLeaving_ = state.isLeaving;
        shownAnswerKey_ = answerKey;
        shownQuestion_ = questionOf(state);
        // Must be set before buildStep(), which passes it to the proposal and verdict views.
        answerEnters_ = newQuestion;
        // Read before setContent() fills the hold; the first view of the screen appears without
        // the fade.
        const bool first = hold_->content() == nullptr;
        // The same question built again keeps its place in the scrolling card.
        QScrollArea* oldScroll = hold_->content() ? hold_->content()->findChild<QScrollArea*>("ai_step_scroll") : nullptr;
        // The offset has to be taken now, while the old view is still in the hold.
        const int scrolled = oldScroll && !newQuestion ? oldScroll->verticalScrollBar()->value() : 0;
        QWidget* view = state.isLeaving ? new LeavingView(scope_.scheduler()) : buildStep(state);
        // Must follow buildStep(), which reads the initial ways. Forgetting them earlier would
        // leave the first configuration without them.
        settleInitialVias(state);
        hold_->setContent(view);
        if (!first && newQuestion) bringInStep();
        if (scrolled > 0) {
            if (auto* scroll = hold_->content()->findChild<QScrollArea*>("ai_step_scroll")) {
                QPointer<QScrollArea> kept(scroll);
                // A freshly built scroll area has no scroll range until it is laid out, and a
                // scroll bar clamps values to its range, so setting the offset at once would end
                // at 0. The posted call waits for a later turn of the event loop.
                QMetaObject::invokeMethod(
                    this, [kept, scrolled] {
                        if (kept) kept->verticalScrollBar()->setValue(scrolled);
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    // Outside the answer steps the key is empty, so a change of the busy flag does not rebuild the
    // configuration view; it is told directly and keeps what the user has entered.
    if (auto* config = qobject_cast<ConfigStepView*>(hold_->content())) config->setBusy(state.busy);
    fitStepArea();
    // While leaving the step area takes no pointer and no focus, and holds nothing.
    hold_->setEnabled(!state.isLeaving);
    // While the processor is awaited, no zeroing problem is passed on, so the hold gets one reason
    // at a time. The speaker icon goes with a problem of the master volume, the tune icon with
    // unconfirmed channels.
    const ProcessorTie tie = state.isLeaving ? ProcessorTie::none : controller_->tie();
    const std::optional<MasterNotAtMinimum> master = controller_->masterNotAtMinimum();
    hold_->setInputs(tie, awaitsProcessor(tie) ? std::nullopt : zeroingProblem(state),
                     master ? LineIconKind::speaker : LineIconKind::tune);
}

// The master volume takes precedence over the channels: its message is returned first, and the
// channel count is given only when the master has no problem.
std::optional<QString> AiAlignmentScreen::zeroingProblem(const AiAlignmentFlowState& state) const {
    if (!controller_->awaitsZeroing()) return std::nullopt;
    if (const std::optional<MasterNotAtMinimum> master = controller_->masterNotAtMinimum()) {
        return *master == MasterNotAtMinimum::unread
                   ? pickFor(this, "Could not read the processor volume", "No se pudo leer el volumen del procesador",
                             "Não foi possível ler o volume do processador")
                   : pickFor(this, "The processor volume did not confirm its minimum",
                             "El volumen del procesador no confirmó su mínimo",
                             "O volume do processador não confirmou o mínimo");
    }
    // The two counts are disjoint, so the total is their sum: 6 zeroed and 2 unconfirmed give "2
    // of 8 channels did not confirm zeroing". A missing count is taken as 0.
    const int unconfirmed = state.prepUnconfirmedChannels.value_or(0);
    const int total = state.prepZeroedChannels.value_or(0) + unconfirmed;
    return QString::number(unconfirmed) + pickFor(this, " of ", " de ", " de ") + QString::number(total) +
           pickFor(this, " channels did not confirm zeroing", " canales no confirmaron la puesta a cero",
                   " canais não confirmaram a zeragem");
}

void AiAlignmentScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The answer views take their colours when built: a new theme builds them again, once per turn.
    if (event->type() != QEvent::PaletteChange || shownAnswerKey_.isEmpty() || restylePending_) return;
    // A theme change can send several palette events in a row; the flag folds them into one posted
    // rebuild.
    restylePending_ = true;
    QPointer<AiAlignmentScreen> self(this);
    QMetaObject::invokeMethod(
        this, [self] {
            if (!self) return;
            self->restylePending_ = false;
            // Real keys contain a "|" or are empty, so this word matches none of them and forces a
            // new build. The step and the question are unchanged, so the view comes back without a
            // fade and at its scroll position.
            self->shownAnswerKey_ = QStringLiteral("restyle");
            self->rebuild();
        },
        Qt::QueuedConnection);
}

void AiAlignmentScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitStepArea();
}

// Only a window wider than it is high reserves the strip on the right; a square one counts as
// upright. The step matters as well, which is why rebuild() calls this and not just resizeEvent().
void AiAlignmentScreen::fitStepArea() {
    const bool keepsRightFree = width() > height() && controller_->state().step != AiAlignmentStep::config;
    stepArea_->layout()->setContentsMargins(0, 0, keepsRightFree ? kLandscapeFreeRight : 0, 0);
}

void AiAlignmentScreen::bringInStep() {
    // With motion turned off the duration is 0; returning before the effect is set leaves the new
    // view fully visible.
    if (motionFor(this, kStepFade).count() == 0) return;
    auto* fade = new QGraphicsOpacityEffect(hold_);
    fade->setOpacity(0);
    // Setting a new effect deletes the previous one, so a step that arrives in the middle of a
    // fade simply starts over from 0.
    hold_->setGraphicsEffect(fade);
    stepIn_->setValue(0);
    stepIn_->animateTo(1);
}

// After this, a later return to the configuration in the same screen no longer starts from the
// route's ways.
void AiAlignmentScreen::settleInitialVias(const AiAlignmentFlowState& state) {
    if (state.session || state.step == AiAlignmentStep::config) initialVias_.reset();
}

// The answer can change during any wait in startAlignment(), so it is worked out afresh on each
// call. A screen that is not the content of a route skips the route test and may still start.
bool AiAlignmentScreen::isStartStillWanted() const {
    if (!isVisible()) return false;
    const Route* route = ownRoute();
    if (route && navigator_.currentRoute() != route) return false;
    const AiAlignmentFlowState& state = controller_->state();
    return state.step == AiAlignmentStep::config && !state.busy;
}

// The request is taken by value because it has to survive the suspensions. The screen can be
// destroyed during any of them, so stillWanted, which checks the weak pointer first, must be asked
// after each wait before a member is used.
QCoro::Task<void> AiAlignmentScreen::startAlignment(AlignmentStartRequest start) {
    if (!isStartStillWanted()) co_return;
    QPointer<AiAlignmentScreen> self(this);
    const std::function<bool()> stillWanted = [self] { return self && self->isStartStillWanted(); };
    Scheduler& scheduler = scope_.scheduler();

    auto volumeChecked = checkPhoneVolumeBeforeStart(this, phoneVolume(), scheduler, stillWanted);
    const bool loudEnough = co_await std::move(volumeChecked);
    if (!loudEnough || !stillWanted()) co_return;
    // The question about the interface gains is put only for engines other than the sweep.
    if (!isSweep(start.engine)) {
        auto gainsChecked = askInterfaceGainsBeforeStart(this);
        const bool gainsSet = co_await std::move(gainsChecked);
        if (!gainsSet || !stillWanted()) co_return;
    }

    // One microphone question at a time; an answer given after the flow left the configuration counts for nothing.
    if (isChoosingMic_) co_return;
    // No suspension lies between the test above and this line, so a second start on the same
    // thread cannot slip in between.
    isChoosingMic_ = true;
    // Once true it stays true. If the flow goes from configuration to another step and back while
    // the question is open, isStartStillWanted() would say yes again; this flag still rejects the
    // old answer. It is shared because the listener and the coroutine both use it.
    auto leftConfig = std::make_shared<bool>(false);
    std::function<void()> noteFlowLeavingConfig = [self, leftConfig] {
        if (self && self->controller_->state().step != AiAlignmentStep::config) *leftConfig = true;
    };
    const int watch = controller_->addListener(std::move(noteFlowLeavingConfig));
    // Has to run on every way out of the question. If the screen has gone there is nothing to
    // undo, and neither the controller nor the flag may be touched.
    auto endQuestion = [self, watch] {
        if (!self) return;
        self->controller_->removeListener(watch);
        self->isChoosingMic_ = false;
    };
    bool chosen = false;
    try {
        std::function<bool()> thisStartStillWanted = [stillWanted, leftConfig] { return !*leftConfig && stillWanted(); };
        auto micChosen = chooseMicBeforeStart(this, micCatalog(), start.engine, scheduler, std::move(thisStartStillWanted));
        chosen = co_await std::move(micChosen);
    } catch (...) {
        // Without this, a failing question would leave isChoosingMic_ set, and each later start on
        // this screen would stop at the test above.
        endQuestion();
        throw;
    }
    endQuestion();
    if (!chosen || *leftConfig || !stillWanted()) co_return;

    auto starting = controller_->startSession(std::move(start));
    co_await std::move(starting);
}

// Created on the first request and then kept. Without plugins it is built with null channels.
std::shared_ptr<const PhoneVolume> AiAlignmentScreen::phoneVolume() {
    if (!phoneVolume_) {
        std::shared_ptr<platform::MethodChannels> channels = scope_.plugins() ? scope_.plugins()->methodChannels : nullptr;
        phoneVolume_ = std::make_shared<PhoneVolume>(std::move(channels), scope_.scheduler());
    }
    return phoneVolume_;
}

// Built on first use and kept, so the returned reference stays usable across the microphone
// question for as long as the screen lives.
DeviceMicCatalog& AiAlignmentScreen::micCatalog() {
    if (!micCatalog_) {
        std::shared_ptr<platform::MethodChannels> channels = scope_.plugins() ? scope_.plugins()->methodChannels : nullptr;
        micCatalog_ = std::make_unique<DeviceMicCatalog>(scope_.audioDevices(), MeasurementMicService(std::move(channels)),
                                                         MicChoiceStore(&scope_.preferences()));
    }
    return *micCatalog_;
}

// Called by rebuild() for states that are not leaving. Where no view fits, an empty widget is
// returned instead of null, so that the hold has content and the next build is not taken for the
// first.
QWidget* AiAlignmentScreen::buildStep(const AiAlignmentFlowState& state) {
    Scheduler& scheduler = scope_.scheduler();
    // The route's ways reach the first configuration only; settleInitialVias forgets them after.
    std::optional<QList<AiViaConfig>> firstVias = state.session ? std::nullopt : initialVias_;
    switch (state.step) {
        case AiAlignmentStep::config:
            return new ConfigStepView({.scheduler = scheduler,
                                       .onTestConnection = [this] { return controller_->pingBackend(); },
                                       .hasServiceAddress = [this] { return controller_->hasServiceAddress(); },
                                       .onStartDemo =
                                           [this](AlignmentEngineKind engine, QList<AiViaConfig> vias) {
                                               return controller_->startDemoSession(engine, std::move(vias));
                                           },
                                       .onStart = [this](AlignmentStartRequest start) { return startAlignment(std::move(start)); },
                                       .busy = state.busy,
                                       .initialVias = std::move(firstVias),
                                       .routeService = &AudioRouteService::shared(),
                                       .declarations = SystemDeclarationStore(scope_.preferences()),
                                       .connection = ProcessorConnection::instance()});
        case AiAlignmentStep::loading: {
            auto* ring = new ProgressRing(scheduler, 40);
            ring->setObjectName("ai_loading");
            ring->setColor(QuorvalenTheme::of(this).accent);
            return centred(ring);
        }
        case AiAlignmentStep::submitting:
            return new ThinkingView(scheduler, state.isDemo ? pickFor(this, "Setting up the demo…", "Preparando la demostración…",
                                                                      "Preparando a demonstração…")
                                                            : pickFor(this, "Analyzing your measurements…",
                                                                      "Analizando tus mediciones…",
                                                                      "Analisando suas medições…"));
        case AiAlignmentStep::proposal:
        case AiAlignmentStep::refusal:
        case AiAlignmentStep::verdict:
            if (QWidget* view = buildAnswerStep(state)) return view;
            return new QWidget;
        case AiAlignmentStep::completed: {
            EndViewExtras extras;
            // Both parts are optional: the column may hold the inversion sign, the give-back
            // button, both, or be null altogether. A demo gets no working-volume entry.
            extras.extra = withFinalInversionSign(clientInputSourceReturn());
            if (!state.isDemo) extras.workingVolume = [this] { openWorkingVolume(); };
            return celebrationView(scheduler, this, [this] { controller_->abandonSession(); }, std::move(extras));
        }
        case AiAlignmentStep::terminated: {
            EndViewExtras extras;
            extras.extra = clientInputSourceReturn();
            // Stricter than the completed step: the working volume is offered here only for a real
            // session that ended without approval.
            if (!state.isDemo && state.session && state.session->isEndedWithoutApproval())
                extras.workingVolume = [this] { openWorkingVolume(); };
            return terminalView(scheduler, this, [this] { controller_->abandonSession(); }, std::move(extras));
        }
        case AiAlignmentStep::error:
            // When gains arrived although they were to be kept, the view gets an empty function in
            // place of the resync; the way to abandon the session is passed in either case.
            return new ErrorView(state,
                                 controller_->receivedGainsWhileKeepingGains() ? std::function<void()>()
                                                                               : [this] { controller_->resync(); },
                                 [this] { controller_->abandonSession(); });
        // Steps without a case of their own, among them level setup and measuring, go to the same
        // dispatch whose refresh() later feeds new states to the view.
        default:
            if (QWidget* view = measuring_step_dispatch::build(scheduler, *controller_, state)) return view;
            // The views of the other steps join here as they are built.
            return new QWidget;
    }
}

QWidget* AiAlignmentScreen::withFinalInversionSign(QWidget* below) {
    const std::optional<bool> kept = controller_->finalInversionResult();
    // Tests whether there is a result, not its value: a result of false still shows the sign.
    // Without a result the widget below is returned untouched, which may be null.
    if (!kept) return below;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new FinalInversionSign(*kept, controller_->finalInvertedViaLabels()));
    if (below) layout->addWidget(below);
    return column;
}

// Null when there is no input source to give back. The device passed here is only the one at build
// time; syncAutomation() finds the button by its type and updates it when the connection changes.
QWidget* AiAlignmentScreen::clientInputSourceReturn() {
    const std::optional<InputSource> source = controller_->clientInputSource();
    if (!source) return nullptr;
    AlignmentScreenController* controller = controller_.get();
    return new ClientInputSourceReturn(scope_.scheduler(), *source, controller_->clientInputSourceDevice(),
                                       [controller] { return controller->returnClientInputSource(); });
}

// Does nothing when the controller offers no working-volume step. Otherwise the page takes over
// the step's shared pointer and lies above this screen, whose route is then no longer the current
// one.
void AiAlignmentScreen::openWorkingVolume() {
    std::shared_ptr<WorkingVolumeController> step = controller_->makeWorkingVolumeController();
    if (!step) return;
    navigator_.pushPage(new WorkingVolumeScreen(scope_.scheduler(), navigator_, std::move(step)));
}

// Returns null when the session or its question is missing, and buildStep() turns that into an
// empty widget. The views get copies of the question and the ways, so a later state reaches them
// only through a new build.
QWidget* AiAlignmentScreen::buildAnswerStep(const AiAlignmentFlowState& state) {
    // These steps always come with a session holding its question.
    if (!state.session || !state.session->pendingInterrupt) return nullptr;
    const AlignmentSessionView& session = *state.session;
    const PendingInterrupt& interrupt = *session.pendingInterrupt;
    AlignmentScreenController* controller = controller_.get();
    const bool gainsKept = session.adjustOutputGains == false;
    switch (state.step) {
        case AiAlignmentStep::proposal: {
            const QList<AlignmentAlternative> offered = session.offeredAlternatives();
            ProposalStepView::Inputs inputs;
            inputs.interrupt = interrupt;
            inputs.busy = state.busy;
            inputs.vias = state.vias;
            inputs.onApprove = [controller] { controller->approve(); };
            inputs.onReject = [controller] { controller->reject(); };
            // The callback is set only when the session offers this alternative; otherwise it
            // stays empty. The same holds for continuing unchanged below.
            if (offered.contains(AlignmentAlternative::remeasure))
                inputs.onMeasureAgain = [controller] { controller->measureAlignmentAgain(); };
            if (offered.contains(AlignmentAlternative::skip))
                inputs.onContinueUnchanged = [controller] { controller->continueWithoutAlignment(); };
            inputs.gainsKept = gainsKept;
            inputs.keptGains = session.keptGainsReading();
            inputs.errorMessage = state.errorMessage;
            inputs.enters = answerEnters_;
            return new ProposalStepView(scope_.scheduler(), std::move(inputs), this);
        }
        case AiAlignmentStep::refusal: {
            QStringList culprits;
            try {
                culprits = interrupt.culpritViaIds();
            } catch (const std::exception&) {
                // Culprits that are not a list blame no way in particular.
            }
            // The controller's judgement picks the view, not the question itself. Both views can
            // restart the round; the weak-way view adds ending the session, the ordinary one adds
            // repeating just the refused captures.
            if (controller->isWeakViaAtCeiling()) {
                return new WeakViaRefusalView({culprits, state.vias, [controller] { controller->restartMeasurementRound(); },
                                               [controller] { controller->abandonSession(); }},
                                              this);
            }
            return new RefusalStepView({interrupt, [controller] { controller->restartMeasurementRound(); },
                                        [controller] { controller->retryRefusedCaptures(); }, culprits, state.vias},
                                       this);
        }
        case AiAlignmentStep::verdict: {
            VerdictStepView::Inputs inputs;
            inputs.interrupt = interrupt;
            inputs.busy = state.busy;
            inputs.gainsKept = gainsKept;
            inputs.keptGains = session.keptGainsReading();
            inputs.vias = state.vias;
            // Read once, when the view is built; the count on display changes only with the next
            // build.
            inputs.stagesWritten = controller->stagesWrittenToProcessor();
            inputs.onApprove = [controller] { controller->approve(); };
            inputs.onReject = [controller] { controller->reject(); };
            inputs.onRetry = [controller] { controller->retryBlamedStage(); };
            inputs.errorMessage = state.errorMessage;
            inputs.enters = answerEnters_;
            return new VerdictStepView(scope_.scheduler(), std::move(inputs), this);
        }
        default: return nullptr;
    }
}

}  // namespace quorvalen
