/*
 * Runs the desk page: it opens the engine host, picks the page that fits the room and passes the
 * user's actions to the controller. Layout changes go through refresh(), which shows the failure,
 * the wait ring, the too-small notice or the desk. The desk is built once; after that its parts
 * are rebuilt only when what they were built for has changed. Coroutines and controller listeners
 * check a QPointer to the screen before touching it, since it may be gone by then. The desk needs
 * a controller, which exists only after open() has succeeded.
 */
#include "screens/kivo_dj/kivo_dj_screen.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "core/async/detach.h"
#include "navigation/app_route_tracker.h"
#include "navigation/navigator.h"
#include "navigation/navigator_key.h"
#include "navigation/orientation_lock.h"
#include "navigation/route.h"
#include "providers/app_scope.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/kivo_dj/alerts/kivo_alert_kind.h"
#include "screens/kivo_dj/alerts/kivo_alert_stack.h"
#include "screens/kivo_dj/alerts/kivo_too_small_notice.h"
#include "screens/kivo_dj/deck/kivo_show_strip.h"
#include "screens/kivo_dj/jingles/jingles_screen.h"
#include "screens/kivo_dj/kivo_desk_body.h"
#include "screens/kivo_dj/kivo_desk_failure_view.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/layout/kivo_shrink_frame.h"
#include "screens/kivo_dj/library/kivo_music_library_panel.h"
#include "screens/kivo_dj/modules/kivo_modular_slots.h"
#include "screens/kivo_dj/safety/kivo_limiter_status_block.h"
#include "screens/kivo_dj/safety/kivo_master_volume_block.h"
#include "screens/kivo_dj/safety/kivo_sound_state_panel.h"
#include "screens/kivo_dj/services/engine_sound_gate.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_dj_actions.h"
#include "screens/kivo_dj/state/kivo_engine_host.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/top_bar/kivo_menu.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar_parts.h"
#include "screens/kivo_dj/voice/live_voice.h"
#include "screens/kivo_dj/widgets/kivo_output_chip.h"
#include "screens/kivo_dj/widgets/kivo_touch_lock_gate.h"
#include "screens/kivo_dj/widgets/speaker_rehearsal_confirm.h"
#include "l10n/app_localizations.h"
#include "theme/always_dark_theme.h"
#include "theme/text_style.h"
#include "widgets/line_icon.h"
#include "widgets/plain_scroll_area.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {

const QColor kDeskBackground = QColor::fromRgba(0xFF0A0A0C);

// Takes an exception_ptr so that a catch (...) block can log whatever was thrown through
// std::current_exception().
void logFailure(const char* what, const std::exception_ptr& error) {
    qWarning().noquote() << QStringLiteral("kivo_dj_screen: %1 failed: %2").arg(QLatin1String(what), errorTextOf(error));
}

KivoDisplayMetrics screenMetrics(const QWidget* widget) {
    QScreen* screen = widget->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Qt gives the screen's size in logical pixels already.
    return {screen ? QSizeF(screen->size()) : QSizeF(), 1.0};
}

// The notice bar: an amber information icon and the text; a tap hides it.
class PadRefusalBar : public QWidget {
public:
    PadRefusalBar(const QString& text, std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setObjectName(KivoDjScreen::padRefusalKey());
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(10);
        auto* icon = new LineIcon(LineIconKind::info, 22);
        icon->setColor(KivoPalette::amber());
        row->addWidget(icon, 0, Qt::AlignVCenter);
        label_ = new QLabel(text);
        label_->setWordWrap(true);
        applyTextStyle(label_, KivoTextStyles::bold15());
        row->addWidget(label_, 1);
    }
    // Kept out of the constructor: rebuildAlerts() sends it once the bar is complete, and the
    // reader then finds the accessible name set.
    void announce() {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only a left release inside the bar counts, so sliding off before letting go cancels the
        // tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
            // The tap deletes this bar: hide after the event.
            QTimer::singleShot(0, onTap_);
            event->accept();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(KivoPalette::amber(), 1.5));
        painter.setBrush(QColor::fromRgba(0xFF1A1A1E));
        // The inset is half the 1.5 pen width. A stroke centred on 0.75 covers 0 to 1.5, so the
        // border is not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    }

private:
    std::function<void()> onTap_;
    QLabel* label_;
};

// The sound state panel, built anew on every master reading; never while a finger holds a control
// inside it, so a drag of the master fader goes on. The limiter block lives across the builds.
class SoundStateSection : public QWidget {
public:
    SoundStateSection(KivoController& controller, Scheduler& scheduler, KivoStageForm form,
                      std::function<QWidget*(QWidget* parent)> outputBlock, QWidget* parent)
        : QWidget(parent),
          controller_(controller), scheduler_(scheduler), form_(form), outputBlock_(std::move(outputBlock)) {
        setObjectName(QStringLiteral("kivoDjSoundState"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        limiter_ = new KivoLimiterStatusBlock(controller.limiter, scheduler, this);
        QPointer<SoundStateSection> self(this);
        // The key is kept for the destructor, which gives it back only while the holder is not yet
        // disposed.
        key_ = controller.master.addListener([self] {
            if (self) self->rebuildSoon();
        });
        rebuild();
    }
    ~SoundStateSection() override {
        if (!controller_.master.isDisposed()) controller_.master.removeListener(key_);
    }

private:
    bool held() const {
        const QWidget* grabber = QWidget::mouseGrabber();
        return grabber && (grabber == this || isAncestorOf(grabber));
    }
    // Several readings in one turn of the event loop give one rebuild. The delay also matters
    // because rebuild() deletes the master block, whose own callback may still be on the stack.
    // The section is the timer's context, so a deleted section gets no late call.
    void rebuildSoon() {
        if (pending_) return;
        pending_ = true;
        // The hold is checked when the timer fires, not when the reading arrives, so a drag begun
        // in between is respected too.
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            if (!held()) rebuild();
        });
    }
    void rebuild() {
        const std::optional<MasterReading>& reading = controller_.master.value();
        if (panel_) {
            // The limiter block has to leave the panel before the delete. Qt deletes children with
            // their parent, and limiter_ would then point at a dead widget.
            limiter_->setParent(this);
            limiter_->hide();
            delete panel_;
            panel_ = nullptr;
        }
        // Without a master reading the section stays empty; the listener fills it when one
        // arrives.
        if (!reading) return;
        KivoController& controller = controller_;
        // The callback captures the controller and not this section, and it catches here because
        // an exception must not travel through Qt's event handling.
        auto* master = new KivoMasterVolumeBlock(*reading, [&controller](double position) {
            try {
                controller.setMasterFader(position);
            } catch (...) {
                logFailure("the master fader", std::current_exception());
            }
        }, this);
        KivoSoundStatePanel::CellBuilder output;
        // Without an output block the builder stays an empty function, and the panel is given no
        // output cell to build.
        if (outputBlock_) output = [this] { return outputBlock_(this); };
        panel_ = new KivoSoundStatePanel(form_, master, limiter_, output, {}, this);
        limiter_->show();
        layout()->addWidget(panel_);
    }

    KivoController& controller_;
    Scheduler& scheduler_;
    KivoStageForm form_;
    std::function<QWidget*(QWidget* parent)> outputBlock_;
    KivoLimiterStatusBlock* limiter_;
    QWidget* panel_ = nullptr;
    int key_ = 0;
    bool pending_ = false;
};

}  // namespace

// The desk's layers, placed over its whole room.
class KivoDjScreen::Stage : public QWidget {
public:
    explicit Stage(KivoDjScreen& screen) : screen_(screen) { setObjectName(QStringLiteral("kivoDjDesk")); }

    // These plain pointers are filled by buildDesk(), which runs right after the stage is
    // constructed. topSlot is the exception: rebuildTopBar() makes and deletes it as needed.
    KivoPanelHost* panels = nullptr;
    QWidget* bodySlot = nullptr;
    QWidget* stripSlot = nullptr;
    QWidget* overlay = nullptr;
    KivoTopBar* topBar = nullptr;
    QWidget* topSlot = nullptr;
    QScrollArea* alertsArea = nullptr;
    // These widgets are replaced while the stage lives, so they are held by QPointer and read as
    // null once deleted.
    QPointer<KivoAlertStack> alerts;
    QPointer<SpeakerRehearsalConfirm> rehearsal;
    QPointer<QWidget> body;
    QPointer<QWidget> strip;
    // What the body was last built for. It starts empty, which compares unequal to any wanted
    // value, so the first updateDesk() builds the body. stripFor and alertsFor work the same way.
    std::optional<std::tuple<KivoArrangementChoice, KivoModuleFootprint, std::optional<DeckId>>> bodyFor;
    std::optional<bool> stripFor;
    std::optional<KivoStageForm> alertsFor;
    // The output values the top bar was last checked against; outputChanged() compares new ones
    // with these.
    KivoOutputReadingValues outputSeen;

protected:
    // The shrink frame can give the stage a size other than the screen's, so placing follows the
    // stage's own resize.
    void resizeEvent(QResizeEvent*) override { screen_.placeDesk(); }

private:
    KivoDjScreen& screen_;
};

QString KivoDjScreen::slotKey(KivoModuleSlot slot) { return KivoDeskBody::slotKey(slot); }

int KivoDjScreen::topBarHeightOf(KivoStageForm form) { return form == KivoStageForm::phone ? 48 : 56; }

// The conversion to int drops the fraction, so a gap of 12.5 would be placed as 12.
int KivoDjScreen::gapOf(const KivoArrangementChoice& choice) { return int(KivoDeskBodyMetrics::gapFor(choice)); }

// The platform's scale is only ever capped, never raised. With a platform scale of 1.3 the
// arrangements other than wide and upright get 1.0, while 0.9 stays 0.9 there. Wide and upright
// may go up to kMostTextScale.
double KivoDjScreen::textScaleFor(KivoArrangement arrangement, double platformScale) {
    const bool roomy = arrangement == KivoArrangement::wide || arrangement == KivoArrangement::upright;
    return std::min(platformScale, roomy ? kMostTextScale : 1.0);
}

// Only these two outcomes have a text. An empty outcome equals neither, so it is not dereferenced,
// and the nullopt returned for the rest makes showNotice() clear the notice.
std::optional<QString> KivoDjScreen::padRefusalText(const QWidget* context, std::optional<JingleTriggerOutcome> outcome) {
    if (outcome == JingleTriggerOutcome::refusedRecording || outcome == JingleTriggerOutcome::blockedByMeasurement)
        return jingleTriggerText(context, *outcome);
    return std::nullopt;
}

KivoDjScreen::KivoDjScreen(Inputs inputs, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      dismissals_(new KivoAlertDismissals(this)),
      stage_(nullptr),
      alive_(std::make_shared<bool>(true)) {
    // These three are dereferenced later without a check, so a missing one has to stop
    // construction here.
    if (!inputs_.scheduler || !inputs_.panels || !inputs_.lock)
        throw std::invalid_argument("KivoDjScreen needs a scheduler, the panel controller and the touch lock");
    setObjectName(QStringLiteral("kivoDjScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kDeskBackground);
    setPalette(palette);

    frame_ = new KivoShrinkFrame(this);
    pages_ = new QStackedWidget;
    QPointer<KivoDjScreen> self(this);
    // A theme scope of its own, since a shrunk desk is cut from the widgets around it.
    frame_->setContent(new AlwaysDarkTheme(new KivoDjActions(
        [self](DeckId deck) {
            if (self) self->togglePlay(deck);
        },
        [self](int pad) {
            if (self) self->start(self->triggerJingle(pad), "a jingle pad");
        },
        pages_)));
    // Kept, hidden, until the desk shows it.
    if (inputs_.overlay) {
        inputs_.overlay->setParent(this);
        inputs_.overlay->hide();
    }

    // initState
    ProcessorPuck::standAsideFor(this);
    if (inputs_.liveVoice) {
        liveVoice_ = inputs_.liveVoice;
        // The connections are collected so that the destructor can cut them first, before a signal
        // can reach a half-destroyed screen.
        connections_.append(connect(inputs_.liveVoice, &LiveVoice::changed, this, [this] { tellLiveVoiceFailure(); }));
    }
    connections_.append(connect(&appRouteTracker(), &AppRouteTracker::changed, this, [this] { followVisibility(); }));
    // Once the screen sits in its route.
    QMetaObject::invokeMethod(this, [this] { dependenciesChanged(); }, Qt::QueuedConnection);
}

KivoDjScreen::~KivoDjScreen() {
    *alive_ = false;
    // The order matters: signals are cut first, then the controller's listeners are removed and
    // the controller is detached, then the widgets go, and the host is left last.
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
    ProcessorPuck::comeBackFor(this);
    noticeTimer_.cancel();
    OrientationLock::closeFor(this);
    if (controller_) {
        // Each key belongs to its own holder.
        controller_->topBar.removeListener(listeners_.topBar);
        controller_->topBar.removeListener(listeners_.tooSmallTopBar);
        controller_->deckA.removeListener(listeners_.deckA);
        controller_->deckB.removeListener(listeners_.deckB);
        controller_->outputReading().removeListener(listeners_.output);
        if (controller_->attached()) controller_->detach();
    }
    // The desk's widgets go before the host may let its parts go.
    stage_ = nullptr;
    // frame_ is cleared before the delete, so a refresh() set off while the widgets go returns at
    // once. The cleared stage_ does the same for placeDesk().
    QWidget* frame = frame_;
    frame_ = nullptr;
    delete frame;
    if (host_ && hostTaken_) {
        auto host = host_;
        // The host is passed as a parameter and not captured. A coroutine copies its parameters
        // into its frame, while captures live in the lambda object, which is gone after this
        // statement. The copy keeps the host alive until leaveKivo() has finished.
        detach([](std::shared_ptr<KivoEngineHost> leaving) -> QCoro::Task<void> {
            co_await leaving->leaveKivo();
        }(host), "kivo_dj_screen");
    }
}

// ---- Opening and visibility ----

void KivoDjScreen::dependenciesChanged() {
    // Runs once from the constructor's queued call and again on later shows. The route, the size
    // and the orientation are read anew each time; the part after the host_ check opens the desk
    // and runs only until a host is found.
    route_ = ownRoute();
    if (route_ && !guardsBack_) {
        guardsBack_ = true;
        // Set once per screen. If the route outlives the screen, the guard finds a null pointer
        // and allows going back.
        route_->setPopGuard([self = QPointer<KivoDjScreen>(this)] { return !self || self->allowsBack(); });
    }
    const KivoDisplayMetrics metrics = displayMetrics();
    // The shorter side decides, so turning the device does not change the result: 1280 by 800 and
    // 800 by 1280 both compare 800.
    tabletSized_ = std::min(metrics.logicalSize.width(), metrics.logicalSize.height()) >= kTabletSideFrom;
    followVisibility();
    if (host_) return;
    host_ = inputs_.host;
    // Shared ownership is taken from the scope's host, so it stays alive through open() and
    // through the leaving step in the destructor.
    if (!host_ && inputs_.scope && inputs_.scope->kivoEngineHost())
        host_ = inputs_.scope->kivoEngineHost()->shared_from_this();
    controller_ = nullptr;
    connections_.append(connect(inputs_.panels, &KivoPanelController::changed, this, [this] { panelsChanged(); }));
    connections_.append(connect(inputs_.lock, &KivoTouchLock::changed, this, [this] { refresh(); }));
    if (!host_) {
        // Without a host nothing is opened and hostTaken_ stays false, so the destructor has
        // nothing to leave.
        failure_ = KivoStateError(QStringLiteral("The Kivo DJ controller is not initialized")).message();
        refresh();
        return;
    }
    connections_.append(connect(&host_->layout(), &KivoLayoutState::changed, this, [this] { refresh(); }));
    // Set before the opening starts, so a screen closed halfway through still leaves the host.
    hostTaken_ = true;
    start(open(), "opening the desk");
    refresh();
}

void KivoDjScreen::followVisibility() {
    if (!*alive_) return;
    // A screen that sits in no route counts as on show. The lock is opened only for a tablet-sized
    // screen on show; in the other cases it is closed, also when another page covers this one.
    const bool onShow = !route_ || appRouteTracker().isPageOnShow(route_);
    if (tabletSized_ && onShow) OrientationLock::openFor(this);
    else OrientationLock::closeFor(this);
}

QCoro::Task<void> KivoDjScreen::open() {
    // Both locals are needed across the co_await: the shared pointer keeps the host alive, and the
    // QPointer tells whether the screen still is. Members may be touched only after that check.
    QPointer<KivoDjScreen> self(this);
    std::shared_ptr<KivoEngineHost> host = host_;
    try {
        co_await host->open();
        if (!self) co_return;
        if (!controller_) controller_ = &host->controller();
        controller_->attach();
        followController();
    } catch (...) {
        const QString text = errorTextOf(std::current_exception());
        if (!self) co_return;
        // The cleared controller and the set failure go together: layoutDesk() then takes the
        // failure page, and the functions that need a controller return early.
        controller_ = nullptr;
        failure_ = text;
    }
    refresh();
}

void KivoDjScreen::followController() {
    KivoController* controller = controller_;
    QPointer<KivoDjScreen> self(this);
    // The top bar holder gets two listeners. This one updates the bar in place; the other remakes
    // the too-small notice, which also shows the panic form. Each has its own key, since the
    // destructor removes them one by one.
    listeners_.topBar = controller->topBar.addListener([self] {
        if (self && self->stage_ && self->stage_->topBar) self->stage_->topBar->setView(self->controller_->topBar.value());
    });
    // Shared by both decks and the top bar. rebuildTooSmall() ignores the call unless the
    // too-small arrangement is in force, so these listeners can stay on permanently.
    const auto tooSmall = [self] {
        if (self) self->rebuildTooSmall();
    };
    listeners_.deckA = controller->deckA.addListener(tooSmall);
    listeners_.deckB = controller->deckB.addListener(tooSmall);
    listeners_.tooSmallTopBar = controller->topBar.addListener(tooSmall);
    listeners_.output = controller->outputReading().addListener([self] {
        if (self) self->outputChanged();
    });
}

Route* KivoDjScreen::ownRoute() const {
    // The nearest Navigator among the parents wins, and the app's own is the fallback. The route
    // is then the one whose content is this screen or contains it. Null means no back guard is set
    // and the screen counts as on show.
    Navigator* navigator = nullptr;
    for (const QWidget* w = parentWidget(); w && !navigator; w = w->parentWidget())
        navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w));
    if (!navigator) navigator = appNavigatorKey().currentState();
    if (!navigator) return nullptr;
    for (Route* route : navigator->routes())
        if (route->content() && (route->content() == this || route->content()->isAncestorOf(this))) return route;
    return nullptr;
}

KivoDisplayMetrics KivoDjScreen::displayMetrics() const {
    return inputs_.displayMetrics ? inputs_.displayMetrics(this) : screenMetrics(this);
}

void KivoDjScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before there is a host the constructor's queued call does this work, so an early show must
    // not open the desk ahead of it.
    if (host_) dependenciesChanged();
}

void KivoDjScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) {
        if (stage_) {
            // The form has not changed, so updateDesk() would keep the alerts in the old language.
            // Clearing the mark makes the refresh() below rebuild them. The top bar has no such
            // mark of its own and is rebuilt directly.
            stage_->alertsFor.reset();
            rebuildTopBar();
        }
        refresh();
    }
}

bool KivoDjScreen::allowsBack() {
    // The lock is asked first, so a locked desk keeps its open panel as well. Otherwise the first
    // back step closes an open panel and stays on the desk, and only the next one leaves.
    if (KivoTouchLockGate::anyLockedUnder(this) || inputs_.lock->locked()) return false;
    if (inputs_.panels->panel()) {
        inputs_.panels->close();
        return false;
    }
    return true;
}

// ---- Layout ----

void KivoDjScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

void KivoDjScreen::refresh() {
    // Queued calls and resizes can arrive before or after the widgets exist, hence the check on
    // frame_. Errors end here because many callers are Qt event handlers.
    if (!*alive_ || !frame_) return;
    try {
        layoutDesk();
    } catch (...) {
        logFailure("laying the desk out", std::current_exception());
    }
}

void KivoDjScreen::layoutDesk() {
    const QSizeF room = size();
    const QMarginsF safeArea;  // the desktop window has no insets
    // Without module slots or a host the footprint is empty, so the arrangement is chosen as if
    // there were no modules.
    footprint_ = inputs_.moduleSlots && host_ ? inputs_.moduleSlots->footprint(host_->layout().modules())
                                              : KivoModuleFootprint{};
    choice_ = chooseKivoArrangement(room, footprint_, safeArea);
    form_ = choice_.form();
    textScale_ = textScaleFor(choice_.arrangement, displayMetrics().textScale);
    // The phone form uses the full room; the other forms keep the tablet margin on all four sides.
    const int margin = form_ == KivoStageForm::phone ? 0 : kTabletMargin;
    frame_->setGeometry(rect().marginsRemoved(safeArea.toMargins()).marginsRemoved(QMargins(margin, margin, margin, margin)));

    QWidget* page = nullptr;
    double scale = 1;
    // The failure is asked first because after a failed opening the controller is null too, and
    // the wait ring would otherwise turn forever.
    if (failure_) {
        page = failureView();
    } else if (!controller_) {
        page = waitIndicator();
    } else if (choice_.arrangement == KivoArrangement::tooSmall) {
        // Made anew on arrival: a notice left from before shows stale decks.
        if (!tooSmall_ || pages_->currentWidget() != tooSmall_) rebuildTooSmall();
        page = tooSmall_;
    } else {
        // The desk is built on the first fitting size and then kept. While the room is too small
        // it stays in pages_, and updateDesk() brings it up to date when it returns.
        if (!stage_) buildDesk();
        updateDesk();
        page = stage_;
        // Only the desk is scaled; the other pages are shown at 1.
        scale = choice_.scale;
    }
    pages_->setCurrentWidget(page);
    frame_->setScale(scale);
}

QWidget* KivoDjScreen::waitIndicator() {
    if (!wait_) {
        wait_ = new QWidget;
        auto* column = new QVBoxLayout(wait_);
        auto* ring = new ProgressRing(*inputs_.scheduler, 48);
        ring->setObjectName(QStringLiteral("kivoDjWait"));
        ring->setColor(QColor::fromRgba(0xFF00D4FF));
        column->addWidget(ring, 0, Qt::AlignCenter);
        pages_->addWidget(wait_);
    }
    return wait_;
}

QWidget* KivoDjScreen::failureView() {
    const bool phone = form_ == KivoStageForm::phone;
    // The view fixes its form when built, so it is remade only on a switch between phone and the
    // other forms. Wide and upright share one view.
    if (!failureView_ || failurePhone_ != phone) {
        delete failureView_.data();
        // The failure view needs no born engine: the layout state is the host's, or its own.
        KivoLayoutState& layout = host_ ? host_->layout() : ownLayout();
        failureView_ = new KivoDeskFailureView(*failure_, form_, layout, *inputs_.scheduler, pages_);
        failurePhone_ = phone;
        pages_->addWidget(failureView_);
    }
    return failureView_;
}

KivoLayoutState& KivoDjScreen::ownLayout() {
    // Used only when there is no host. The failure view needs its layout state to outlive it, and
    // it does: the destructor deletes the frame with its pages before the screen's remaining
    // children go.
    if (!ownLayout_) ownLayout_ = new KivoLayoutState(this);
    return *ownLayout_;
}

void KivoDjScreen::rebuildTooSmall() {
    if (!controller_ || !frame_ || choice_.arrangement != KivoArrangement::tooSmall) return;
    // Noted before the delete, since a stacked widget moves to another page when its current one
    // goes. Without the switch back below, a deck change would take the notice off the screen.
    const bool current = tooSmall_ && pages_->currentWidget() == tooSmall_;
    delete tooSmall_.data();
    KivoController* controller = controller_;
    tooSmall_ = new KivoTooSmallNotice(controller->deckA.value(), controller->deckB.value(),
                                       controller->topBar.value().panicForm, [this] { guarded("panic", [this] {
                                           if (controller_) controller_->panicTap();
                                       }); }, pages_);
    pages_->addWidget(tooSmall_);
    if (current) pages_->setCurrentWidget(tooSmall_);
}

// Made where the child is, so that the child never leaves the desk's language on the way in.
QWidget* KivoDjScreen::gate(QWidget* child) {
    return new KivoTouchLockGate(*inputs_.lock, child, child ? child->parentWidget() : nullptr);
}

void KivoDjScreen::buildDesk() {
    // In place first, so that everything made inside speaks the desk's language.
    stage_ = new Stage(*this);
    pages_->addWidget(stage_);
    Stage& stage = *stage_;
    stage.bodySlot = new QWidget;
    stage.bodySlot->setObjectName(QStringLiteral("kivoDjBodySlot"));
    // The panel host moves and resizes the slots; the event filter then fits the body and the
    // strip to them.
    stage.bodySlot->installEventFilter(this);
    stage.stripSlot = new QWidget;
    stage.stripSlot->installEventFilter(this);
    QPointer<KivoDjScreen> self(this);
    // Panels opened later are wrapped in the touch-lock gate by this function, so the lock covers
    // them like the body and the strip.
    stage.panels = new KivoPanelHost(
        *inputs_.panels, form_, stage.bodySlot, stage.stripSlot,
        [self](QWidget* panel) -> QWidget* { return self ? self->gate(panel) : panel; }, {}, 0, &stage);
    stage.panels->setObjectName(panelsKey());
    if (inputs_.overlay) {
        // The overlay moves from the screen to the stage, so from here on it is scaled and
        // destroyed with the desk.
        stage.overlay = inputs_.overlay;
        stage.overlay->setParent(&stage);
        stage.overlay->show();
    }
    stage.topBar = new KivoTopBar(*inputs_.lock, topBarInputs(), &stage);
    stage.topBar->setObjectName(topBarKey());
    stage.alertsArea = plainScrollArea(new QWidget, &stage);
    stage.alertsArea->setObjectName(QStringLiteral("kivoDjAlerts"));
    stage.alertsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The top bar above was built from these values, so the first later change is compared with
    // what it shows.
    stage.outputSeen = controller_->outputReading().value();
}

void KivoDjScreen::updateDesk() {
    // Also runs when nothing relevant has changed, for example on a plain resize. The marks on the
    // stage keep widgets, and with them a touch in progress, from being replaced needlessly.
    Stage& stage = *stage_;
    stage.panels->setForm(form_);
    const std::optional<DeckId> hidden = host_->layout().hiddenDeck();
    // These three settle the body's structure. The top bar is rebuilt along with it because its
    // form and its module item come from the same choice and footprint.
    const auto bodyFor = std::make_tuple(choice_, footprint_, hidden);
    if (stage.bodyFor != bodyFor) {
        stage.bodyFor = bodyFor;
        rebuildBody();
        rebuildTopBar();
    }
    const bool upright = form_ == KivoStageForm::tabletUpright;
    if (stage.stripFor != upright) {
        stage.stripFor = upright;
        delete stage.strip.data();
        stage.strip = gate(new KivoShowStrip(*controller_, upright, stage.stripSlot));
        // The strip was made inside the slot, so the gate already has its parent; size and
        // visibility must still be given, since no layout manages the slot.
        stage.strip->setParent(stage.stripSlot);
        stage.strip->setGeometry(stage.stripSlot->rect());
        stage.strip->show();
    }
    if (stage.alertsFor != form_) {
        stage.alertsFor = form_;
        rebuildAlerts();
    }
    // Only a large panel leaves a gap beside it; a small one gets 0.
    stage.panels->setGap(inputs_.panels->large() ? gapOf(choice_) : 0);
    placeDesk();
}

void KivoDjScreen::rebuildBody() {
    Stage& stage = *stage_;
    // The old body goes before the new one is made, so the two never exist side by side in the
    // slot.
    delete stage.body.data();
    QWidget* body = nullptr;
    if (const std::optional<DeckId> hidden = host_->layout().hiddenDeck()) {
        QWidget* full = inputs_.moduleSlots ? inputs_.moduleSlots->buildHiddenDeckBody(stage.bodySlot, *hidden) : nullptr;
        // With one deck hidden, the body made by the module slots sits in a single gate. If there
        // is none, an empty widget takes its place, so stage.body is still set.
        body = gate(full ? full : new QWidget);
    } else {
        QPointer<KivoDjScreen> self(this);
        KivoDeskBody::Inputs inputs;
        inputs.choice = choice_;
        inputs.footprint = footprint_;
        inputs.form = form_;
        inputs.gap = gapOf(choice_);
        inputs.controller = controller_;
        inputs.layout = &host_->layout();
        inputs.scheduler = inputs_.scheduler;
        // The desk body is not wrapped as a whole; it gets the gate as a function and wraps its
        // parts itself.
        inputs.gate = [self](QWidget* child) -> QWidget* { return self ? self->gate(child) : child; };
        inputs.moduleSlots = inputs_.moduleSlots;
        inputs.scratchLane = inputs_.scratchLane;
        inputs.overviewTouch = inputs_.overviewTouch;
        inputs.openTrack = inputs_.openTrack;
        inputs.jinglesScreen = inputs_.jinglesScreen;
        inputs.liveVoice = liveVoice_;
        inputs.passage = inputs_.passage;
        inputs.togglePlay = [self](DeckId deck) {
            if (self) self->togglePlay(deck);
        };
        inputs.triggerJingle = [self](int pad) {
            if (self) self->start(self->triggerJingle(pad), "a jingle pad");
        };
        inputs.openDeckSheet = [self](DeckId deck) {
            if (self) self->guarded("opening a deck sheet", [&] { self->openDeckSheet(deck); });
        };
        inputs.openMusic = [self](DeckId deck) {
            if (self) self->guarded("opening the music library", [&] { self->openMusic(deck); });
        };
        // Made with its parent, as the body's constructor asks, so that the parts find their
        // language while they are built.
        body = new KivoDeskBody(std::move(inputs), stage.bodySlot);
    }
    body->setParent(stage.bodySlot);
    body->setGeometry(stage.bodySlot->rect());
    body->show();
    stage.body = body;
}

KivoTopBar::Inputs KivoDjScreen::topBarInputs() {
    QPointer<KivoDjScreen> self(this);
    // Turns a member function into a callback that checks the screen and logs what is thrown. The
    // pointer is taken with data() because QPointer has no ->* operator.
    const auto action = [self](const char* what, void (KivoDjScreen::*run)()) {
        return [self, what, run] {
            if (self) self->guarded(what, [&] { (self.data()->*run)(); });
        };
    };
    KivoTopBar::Inputs inputs;
    inputs.view = controller_->topBar.value();
    inputs.stageForm = form_;
    // With neither menu destinations nor an output panel the menu would be empty, so its button
    // gets a handler that does nothing.
    if (inputs_.menuDestinations || inputs_.outputPanel) inputs.onMenu = action("opening the menu", &KivoDjScreen::openMenu);
    else inputs.onMenu = [] {};
    inputs.onLimiter = action("opening the sound state", &KivoDjScreen::openSoundState);
    inputs.onAlerts = action("opening the sound state", &KivoDjScreen::openSoundState);
    inputs.onPanic = [self] {
        if (self) self->guarded("panic", [&] { self->controller_->panicTap(); });
    };
    inputs.onReturnFromPanic = action("returning from the panic", &KivoDjScreen::returnFromPanic);
    // onHome stays unset when there is nowhere to leave to.
    if (inputs_.menuDestinations && inputs_.menuDestinations->leave) inputs.onHome = action("going home", &KivoDjScreen::goHome);
    // Measured inside the desk, under its theme.
    QWidget* context = stage_ ? static_cast<QWidget*>(stage_) : this;
    inputs.outputFaces = kivoOutputFaces(controller_->outputReading(), context,
                                         action("opening the sound state", &KivoDjScreen::openSoundState));
    inputs.moduleFaces = recordSetFaces();
    inputs.parts = kivoStandardTopBarParts(*inputs_.scheduler);
    return inputs;
}

std::optional<KivoTopBarItemFaces> KivoDjScreen::recordSetFaces() {
    // The item comes from the modules only when they are on screen and one occupies the top bar's
    // slot. Otherwise the faces given from outside are used, which may be none.
    const bool moduleItem =
        choice_.modulesOnScreen != KivoModulesOnScreen::none && KivoArrangementRule::isOccupied(footprint_.topBar);
    if (!moduleItem) return inputs_.recordSetFaces;
    QPointer<KivoDjScreen> self(this);
    // Serves as both the text and the icon face. Each call makes a new box under the slot's name,
    // and rebuildTopBar() looks for that name.
    const auto face = [self](QWidget* parent) -> QWidget* {
        auto* box = new QWidget(parent);
        box->setObjectName(slotKey(KivoModuleSlot::topBar));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        if (self && self->inputs_.moduleSlots)
            if (QWidget* slot = self->inputs_.moduleSlots->buildSlot(box, KivoModuleSlot::topBar)) row->addWidget(slot);
        return box;
    };
    KivoTopBarItemFaces faces;
    faces.label = pickFor(this, "Record the set", "Grabar el set", "Gravar o set");
    faces.icon = LineIconKind::recordDot;
    faces.textWidth = footprint_.topBar.width();
    faces.textFace = face;
    faces.iconFace = face;
    return faces;
}

void KivoDjScreen::rebuildTopBar() {
    if (!stage_ || !controller_) return;
    Stage& stage = *stage_;
    stage.topBar->setInputs(topBarInputs());
    // The slot's name should be found once on the stage. When the bar has a record item, the
    // separate box is deleted; when it has none, a box of zero size carries the name.
    const bool slotInBar = stage.topBar->findChild<QWidget*>(slotKey(KivoModuleSlot::topBar)) != nullptr ||
                           recordSetFaces().has_value();
    if (slotInBar) {
        delete stage.topSlot;
        stage.topSlot = nullptr;
    } else if (!stage.topSlot) {
        stage.topSlot = new QWidget(&stage);
        stage.topSlot->setObjectName(slotKey(KivoModuleSlot::topBar));
        stage.topSlot->setGeometry(0, 0, 0, 0);
        stage.topSlot->show();
    }
}

void KivoDjScreen::outputChanged() {
    if (!stage_ || !controller_) return;
    const KivoOutputReadingValues& now = controller_->outputReading().value();
    KivoOutputReadingValues& seen = stage_->outputSeen;
    // Only these four values lead to a rebuild. The seen values are stored either way, so the next
    // comparison is with the latest reading and not with the last one that differed.
    const bool differs = !(now.output == seen.output) || now.drop != seen.drop || now.routeChanged != seen.routeChanged ||
                         now.splitDisabledAlert != seen.splitDisabledAlert;
    seen = now;
    if (differs) rebuildTopBar();
}

// Builds the stack anew instead of changing it, because the form, the open panel and the notice
// are handed over only at construction.
void KivoDjScreen::rebuildAlerts() {
    if (!stage_ || !controller_) return;
    Stage& stage = *stage_;
    QPointer<KivoDjScreen> self(this);
    KivoAlertStack::Inputs inputs;
    inputs.outputs = &controller_->outputReading();
    inputs.previousSession = &controller_->previousSession();
    inputs.batteryWarning = controller_->batteryWarning();
    inputs.dismissals = dismissals_;
    inputs.panelOpen = inputs_.panels->panel() != nullptr;
    inputs.compact = form_ == KivoStageForm::phone;
    inputs.onChooseOutput = [self] {
        if (self) self->guarded("opening the output", [&] { self->openOutputOrSoundState(); });
    };
    inputs.onPlayAgain = [self] {
        if (self) self->guarded("resuming the sound", [&] { self->resumeSound(); });
    };
    KivoPanelController* panels = inputs_.panels;
    inputs.onShowAll = [panels](QWidget* list) { panels->showSmall(list, KivoPanelSide::menu); };
    if (notice_) {
        // Copied into the builder, since notice_ may be cleared or replaced before the stack calls
        // it.
        const QString text = *notice_;
        inputs.extraNotice = [self, text]() -> QWidget* {
            if (!self) return nullptr;
            auto* bar = new PadRefusalBar(text, [self] {
                if (self) self->hidePadRefusal();
            });
            bar->announce();
            return bar;
        };
    }
    // Made inside the desk, so its banners speak the desk's language.
    auto* alerts = new KivoAlertStack(std::move(inputs), &stage);
    alerts->installEventFilter(this);
    stage.alerts = alerts;
    // QScrollArea deletes its previous widget here, and the old stack goes with its gate.
    // stage.alerts already points at the new stack.
    stage.alertsArea->setWidget(gate(alerts));
    placeDesk();
}

void KivoDjScreen::panelsChanged() {
    // The alerts are rebuilt even when the form is the same, since they are told only at
    // construction whether a panel is open. The refresh() after it corrects the gap for a large
    // panel.
    if (stage_) rebuildAlerts();
    refresh();
}

// Only watches: each event still goes on to its widget. Changes in the alerts' size lead to a new
// placing, and a resized slot passes its new rectangle to its child.
bool KivoDjScreen::eventFilter(QObject* watched, QEvent* event) {
    if (stage_ && watched == stage_->alerts.data()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::LayoutRequest || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
            placeDeskSoon();
    } else if (stage_ && (watched == stage_->bodySlot || watched == stage_->stripSlot) &&
               event->type() == QEvent::Resize) {
        QWidget* slot = static_cast<QWidget*>(watched);
        QWidget* child = watched == stage_->bodySlot ? stage_->body.data() : stage_->strip.data();
        if (child) child->setGeometry(slot->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void KivoDjScreen::placeDeskSoon() {
    // Placing resizes the alerts, which raises more of the events that lead here. The delay and
    // the flag turn such a burst into one pass.
    if (placePending_) return;
    placePending_ = true;
    QTimer::singleShot(0, this, [this] {
        placePending_ = false;
        placeDesk();
    });
}

void KivoDjScreen::placeDesk() {
    if (!stage_) return;
    Stage& stage = *stage_;
    const int width = stage.width();
    const int height = stage.height();
    const int bar = topBarHeightOf(form_);
    const int gap = gapOf(choice_);
    // With a bar of 56 and a gap of 16, the panels start at 72, and a stage 800 high leaves them
    // 728. The overlay starts at 56, directly under the bar. The max() calls keep heights from
    // going negative on a very low stage.
    const int below = bar + gap;
    stage.panels->setGeometry(0, below, width, std::max(0, height - below));
    if (stage.overlay) stage.overlay->setGeometry(0, bar, width, std::max(0, height - bar));
    stage.topBar->setGeometry(0, 0, width, bar);
    // The alerts take only the height they need, so taps below them reach the desk.
    const int room = std::max(0, height - below);
    int wanted = 0;
    if (stage.alerts && !stage.alerts->isHidden()) {
        QWidget* content = stage.alertsArea->widget();
        // The height is asked of the gate and of the stack's own layout, and the larger wins, so
        // wrapped text is not cut. If the gate answers 40 and the layout 64, the content gets 64.
        wanted = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        if (stage.alerts->layout() && stage.alerts->layout()->hasHeightForWidth())
            wanted = std::max(wanted, stage.alerts->layout()->totalHeightForWidth(width));
    }
    stage.alertsArea->setVisible(wanted > 0);
    // The area is limited to the room, but the content keeps its wanted height and scrolls. With a
    // room of 300 and 420 wanted, the area is 300 high and its content 420.
    stage.alertsArea->setGeometry(0, below, width, std::min(room, wanted));
    if (QWidget* content = stage.alertsArea->widget()) content->resize(width, wanted);
    if (stage.rehearsal) stage.rehearsal->setGeometry(0, below, width, room);
    // Bottom to top: panels, overlay, top bar, slot box, alerts, rehearsal.
    if (stage.overlay) stage.overlay->raise();
    stage.topBar->raise();
    if (stage.topSlot) stage.topSlot->raise();
    stage.alertsArea->raise();
    if (stage.rehearsal) stage.rehearsal->raise();
    syncAlertsHeight();
}

void KivoDjScreen::syncAlertsHeight() {
    if (alertsSyncPending_) return;
    alertsSyncPending_ = true;
    // The panels get their top inset after the current placing has ended. An unchanged height
    // returns early, which stops placing and insets from setting each other off without end.
    QTimer::singleShot(0, this, [this] {
        alertsSyncPending_ = false;
        if (!stage_) return;
        // isVisibleTo() asks whether the area would show if the stage did, so the height is right
        // even while another page is in front.
        const int height = stage_->alertsArea->isVisibleTo(stage_) ? stage_->alertsArea->height() : 0;
        if (height == alertsHeight_) return;
        alertsHeight_ = height;
        stage_->panels->setInsets(QMargins(0, alertsHeight_, 0, 0));
    });
}

// ---- Notices ----

void KivoDjScreen::showNotice(std::optional<QString> text) {
    if (!*alive_) return;
    // The old countdown is stopped first; otherwise it would hide the new notice too early. An
    // empty text clears the notice and starts no timer.
    noticeTimer_.cancel();
    notice_ = std::move(text);
    rebuildAlerts();
    if (notice_) {
        QPointer<KivoDjScreen> self(this);
        noticeTimer_ = inputs_.scheduler->singleShot(inputs_.noticeDuration, [self] {
            if (self) self->hidePadRefusal();
        });
    }
}

void KivoDjScreen::hidePadRefusal() {
    noticeTimer_.cancel();
    // Reached from a tap and from the timer, so the notice may already be gone; the alerts are
    // then left as they are.
    if (!*alive_ || !notice_) return;
    notice_.reset();
    rebuildAlerts();
}

void KivoDjScreen::showPadRefusal(std::optional<JingleTriggerOutcome> outcome) { showNotice(padRefusalText(this, outcome)); }

void KivoDjScreen::tellLiveVoiceFailure() {
    if (!*alive_ || !liveVoice_) return;
    const LiveVoiceFailure failure = liveVoice_->failure();
    // The voice also reports changes that are no failure; those leave a notice already on screen
    // untouched.
    if (failure == LiveVoiceFailure::none) return;
    showNotice(liveVoiceNotice(this, failure));
}

// ---- Play, rehearsal and jingles ----

void KivoDjScreen::togglePlay(DeckId deck) {
    guarded("play or pause", [&] {
        if (!controller_) return;
        // A deck in a state other than playing is started. Pausing is immediate, while starting is
        // a coroutine because the sound gate may have to answer first.
        if (controller_->deck(deck).value().state == DeckState::playing) controller_->pause(deck);
        else start(play(deck), "starting a deck");
    });
}

QCoro::Task<void> KivoDjScreen::play(DeckId deck, QList<DeckId> further) {
    // Starts one deck, then those in further, one after another. While a start is awaited another
    // request is dropped, not queued. For A and B, play(A, [B]) awaits A and then runs play(B,
    // []).
    if (playPending_ || !controller_) co_return;
    QPointer<KivoDjScreen> self(this);
    KivoController* controller = controller_;
    playPending_ = true;
    SoundGateOutcome outcome = SoundGateOutcome::allowed;
    try {
        outcome = co_await controller->play(deck);
    } catch (...) {
        // The flag must fall on failure as well, or no deck could be started again from this
        // screen. The error goes on to the caller and is logged by start().
        if (self) self->playPending_ = false;
        throw;
    }
    if (!self) co_return;
    // Cleared before the next deck's play() below, which would otherwise return at its first line.
    playPending_ = false;
    if (outcome == SoundGateOutcome::needsConfirmation) {
        // The retry carries the same deck and the same remaining list, so confirming resumes the
        // chain where it stopped.
        askRehearsal([self, deck, further] {
            if (self) self->start(self->play(deck, further), "starting a deck");
        });
        co_return;
    }
    if (further.isEmpty()) co_return;
    const DeckId next = further.takeFirst();
    co_await play(next, further);
}

QCoro::Task<void> KivoDjScreen::triggerJingle(int pad) {
    if (!controller_) co_return;
    QPointer<KivoDjScreen> self(this);
    const std::optional<JingleTriggerOutcome> outcome = co_await controller_->playJingle(pad);
    if (!self) co_return;
    // The pad is asked for again only after the confirmation. needsConfirmation has no refusal
    // text, so the call below then clears an older notice.
    if (outcome == JingleTriggerOutcome::needsConfirmation)
        askRehearsal([self, pad] {
            if (self) self->start(self->triggerJingle(pad), "a jingle pad");
        });
    showPadRefusal(outcome);
}

void KivoDjScreen::askRehearsal(std::function<void()> retry) {
    if (!*alive_ || !stage_) return;
    // A newer request replaces the waiting one, so the single card on screen confirms only the
    // latest.
    pendingRehearsal_ = std::move(retry);
    if (!stage_->rehearsal) {
        QPointer<KivoDjScreen> self(this);
        stage_->rehearsal = new SpeakerRehearsalConfirm(
            [self] {
                if (self) self->guarded("confirming the speaker", [&] { self->confirmRehearsal(); });
            },
            [self] {
                if (self) self->cancelRehearsal();
            },
            stage_);
        stage_->rehearsal->show();
    }
    placeDesk();
}

void KivoDjScreen::dropRehearsal() {
    pendingRehearsal_ = nullptr;
    if (stage_ && stage_->rehearsal) {
        // The card may be the sender of the call that drops it.
        stage_->rehearsal->hide();
        stage_->rehearsal->deleteLater();
        // Cleared at once and not when the deferred deletion runs, so a retry that needs another
        // confirmation makes a new card instead of reusing the leaving one.
        stage_->rehearsal = nullptr;
    }
}

void KivoDjScreen::confirmRehearsal() {
    if (!pendingRehearsal_) return;
    // Taken out first, because dropRehearsal() clears the member. The gate must be told before the
    // retry runs, or the retry would ask for the same confirmation again.
    std::function<void()> retry = std::move(pendingRehearsal_);
    dropRehearsal();
    host_->part<KivoOutputs>().soundGate().confirmSpeakerRehearsal();
    retry();
}

void KivoDjScreen::cancelRehearsal() { dropRehearsal(); }

void KivoDjScreen::resumeSound() {
    if (!controller_) return;
    QList<DeckId> decks = controller_->decksToResume();
    if (decks.isEmpty()) return;
    const DeckId first = decks.takeFirst();
    // The first deck starts and the others follow through play()'s list, since a second start made
    // at the same time would be dropped.
    start(play(first, decks), "resuming the sound");
}

void KivoDjScreen::returnFromPanic() {
    if (!controller_) return;
    // The master goes down before a deck is started again, so the sound comes back at the initial
    // level.
    controller_->lowerMasterToInitial();
    resumeSound();
}

// ---- Panels and navigation ----

void KivoDjScreen::openMenu() {
    std::optional<KivoMenuDestinations> destinations = inputs_.menuDestinations;
    // Without given destinations the menu still opens if there is an output panel, with the output
    // as its only entry.
    if (!destinations && inputs_.outputPanel) {
        QPointer<KivoDjScreen> self(this);
        destinations = KivoMenuDestinations{};
        destinations->output = [self] {
            if (self) self->guarded("opening the output", [&] { self->openOutput(); });
        };
    }
    if (!destinations || !controller_ || !host_) return;
    auto* menu = new KivoMenu(form_, host_->part<KivoActivitiesPart>().reading(), controller_->outputReading(),
                              *destinations, this);
    inputs_.panels->showSmall(menu, KivoPanelSide::menu);
}

void KivoDjScreen::openOutputOrSoundState() {
    if (inputs_.outputPanel) openOutput();
    else openSoundState();
}

void KivoDjScreen::openOutput() {
    if (!inputs_.outputPanel) return;
    if (QWidget* panel = inputs_.outputPanel(this)) inputs_.panels->showLarge(panel);
}

void KivoDjScreen::openSoundState() {
    if (!controller_) return;
    std::function<QWidget*(QWidget* parent)> outputBlock;
    if (inputs_.outputPanel) {
        QPointer<KivoDjScreen> self(this);
        KivoOutputReading* reading = &controller_->outputReading();
        // The builder may run again on each new master reading, so it captures only what lasts:
        // the guarded screen and the controller's reading.
        outputBlock = [self, reading](QWidget* parent) -> QWidget* {
            return new KivoOutputStatusBlock(*reading, [self] {
                if (self) self->guarded("opening the output", [&] { self->openOutput(); });
            }, parent);
        };
    }
    inputs_.panels->showSmall(
        new SoundStateSection(*controller_, *inputs_.scheduler, form_, std::move(outputBlock), this), KivoPanelSide::menu);
}

void KivoDjScreen::goHome() {
    // The panel is closed first and leaving comes last, so nothing here touches the screen after
    // leave() has run.
    inputs_.panels->close();
    if (inputs_.menuDestinations && inputs_.menuDestinations->leave) inputs_.menuDestinations->leave();
}

void KivoDjScreen::openDeckSheet(DeckId deck) {
    if (inputs_.deckSheetOpener) inputs_.deckSheetOpener->openDeckSheet(deck);
}

void KivoDjScreen::openMusic(DeckId deck) {
    if (!controller_) return;
    auto* panel = new KivoMusicLibraryPanel(controller_->musicLibrary(), deck, form_, *inputs_.scheduler, inputs_.channels,
                                            std::nullopt, this);
    // The counter gives each opened panel its own name: kivoDjMusic-1, then kivoDjMusic-2.
    panel->setObjectName(QStringLiteral("kivoDjMusic-%1").arg(++musicPanels_));
    inputs_.panels->showLarge(panel);
}

// ---- Parts on screen ----

KivoPanelHost* KivoDjScreen::panelHost() const { return stage_ ? stage_->panels : nullptr; }
KivoTopBar* KivoDjScreen::topBar() const { return stage_ ? stage_->topBar : nullptr; }
KivoAlertStack* KivoDjScreen::alerts() const { return stage_ ? stage_->alerts.data() : nullptr; }
// Null while a deck is hidden, because the body is then a gate and not a KivoDeskBody; bodyShown()
// returns either kind.
KivoDeskBody* KivoDjScreen::body() const { return stage_ ? qobject_cast<KivoDeskBody*>(stage_->body.data()) : nullptr; }
QWidget* KivoDjScreen::bodyShown() const { return stage_ ? stage_->body.data() : nullptr; }
SpeakerRehearsalConfirm* KivoDjScreen::rehearsal() const { return stage_ ? stage_->rehearsal.data() : nullptr; }
QWidget* KivoDjScreen::failureShown() const { return failureView_.data(); }
QWidget* KivoDjScreen::pageShown() const { return pages_->currentWidget(); }

// ---- Errors ----

void KivoDjScreen::guarded(const char* what, const std::function<void()>& action) {
    // Logs and swallows what the action throws, so it suits callbacks with no caller able to
    // handle an error. It covers synchronous work only; errors inside a coroutine go through
    // start().
    try {
        action();
    } catch (...) {
        logFailure(what, std::current_exception());
    }
}

void KivoDjScreen::start(QCoro::Task<void> task, const char* what) {
    // The task runs on without an owner, so a coroutine passed here must check by itself that the
    // screen still exists after each co_await.
    detach(std::move(task), std::string("kivo_dj_screen: ") + what + " failed");
}

}  // namespace quorvalen
