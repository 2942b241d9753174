/*
 * Runs the home page: it gathers the account, the processor connection, the DJ engine's snapshots,
 * the home facts and the route on show, and pours them into the stage and its buttons. The
 * handlers for these sources update fields and call rebuild(), which reads the current state
 * afresh and can therefore run at any time. Work that waits sits in coroutines, so the screen or
 * its navigator may be gone when one resumes. Shortcuts of the application's icon go two ways:
 * showShortcuts() publishes the list once the listener is registered, and a picked shortcut stays
 * pending until a rebuild finds it and the account can open it.
 */
#include "screens/initial_screen.h"

#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "core/async/time_limit.h"
#include "l10n/app_localizations.h"
#include "navigation/app_route_tracker.h"
#include "navigation/navigator.h"
#include "navigation/orientation_lock.h"
#include "navigation/route.h"
#include "platform/plugin_registry.h"
#include "platform/url_launcher.h"
#include "providers/app_scope.h"
#include "rta_app.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/initial/home_door.h"
#include "screens/initial/home_entries.h"
#include "screens/initial/home_language_menu.h"
#include "screens/initial/home_main_button.h"
#include "screens/initial/home_round_button.h"
#include "screens/initial/processor_pill.h"
#include "screens/initial/stage/home_stage.h"
#include "screens/initial/stage_logo.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/state/kivo_engine_host.h"
#include "services/auth_provider.h"
#include "services/haptic_feedback.h"
#include "widgets/app_notification_overlay.h"
#include "widgets/dialog_layer.h"

namespace quorvalen {

namespace {

// Turns a future into a task, the form in which untilNothingLeaves() hands it to the time limit.
// The future is taken by value, so it lives in the coroutine's frame for the whole wait.
QCoro::Task<void> awaitDone(QFuture<void> done) { co_await done; }

// Cuts the time to whole seconds: a count of 2,999,999 gives 2 and 3,000,000 gives 3. A reading
// without a time stays empty, which differs from every number, so a time that appears or vanishes
// counts as a change in onSnapshot().
std::optional<std::int64_t> wholeSecondsOf(const KivoHomeReading& reading) {
    if (!reading.time) return std::nullopt;
    return reading.time->count() / 1'000'000;
}

}  // namespace

// The order matters here: the parts get their defaults first, then the widgets are made, and then
// come listening() and rebuild(), which call those parts and use those widgets without checking
// them.
InitialScreen::InitialScreen(AppScope& scope, InitialScreenParts parts, QWidget* parent)
    : QWidget(parent), scope_(scope), parts_(std::move(parts)), connection_(ProcessorConnection::instance()) {
    setObjectName(QStringLiteral("initial_screen"));
    // An empty std::function throws when it is called, so the missing parts are filled before
    // anything can use them.
    if (!parts_.readFacts)
        parts_.readFacts = [](AppScope& from) { return readHomeFacts(from); };
    if (!parts_.kivoOutputsOf) parts_.kivoOutputsOf = kivoOutputsOf;
    if (!parts_.makeShortcuts) parts_.makeShortcuts = [] { return std::make_shared<HomeShortcuts>(); };

    Scheduler& scheduler = scope_.scheduler();
    stage_ = new HomeStage(scheduler, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(stage_);
    setAutoFillBackground(true);

    logo_ = new StageLogo;
    languageButton_ = new HomeRoundButton(LineIconKind::language, QString());
    languageButton_->setObjectName(QStringLiteral("initial_language_button"));
    languageButton_->setMinimumWidth(48);
    languageButton_->setTap([this] { detach(openLanguageMenu(), "initial_screen"); });
    privacyButton_ = new HomeRoundButton(LineIconKind::shield, QString());
    privacyButton_->setObjectName(QStringLiteral("initial_privacy_button"));
    privacyButton_->setTap([this] { detach(openPrivacyPolicy(), "initial_screen"); });

    loginButton_ = new HomeMainButton(scheduler, LineIconKind::login, QStringLiteral("Login"));
    loginButton_->setObjectName(QStringLiteral("initial_login_button"));
    loginButton_->setFixedHeight(60);
    loginDoor_ = new HomeDoor(scheduler, QStringLiteral("/login"), HomeMainButton::kRadius, this);
    // The button is the context of this connection, so Qt drops it with the button and the lambda
    // does not run on a destroyed one.
    connect(loginDoor_, &HomeDoor::changed, loginButton_, [this] { loginButton_->setFaceScale(loginDoor_->scale()); });
    // From here on eventFilter() sees the button's events before the button does.
    loginButton_->installEventFilter(this);

    pill_ = new ProcessorPill(scheduler);
    pill_->setTap([] { ProcessorPuck::openProcessorScreen(); });

    stage_->setLogo(logo_);
    stage_->setActions({languageButton_, privacyButton_});
    stage_->setSignInDoor(loginButton_);
    stage_->setPill(pill_);
    stage_->setRoutes(homeRoutes());

    // The screen is the receiver of these connections, so they end with it even when the sender
    // lives on.
    connect(&appRouteTracker(), &AppRouteTracker::changed, this, &InitialScreen::followWhoIsOnShow);
    connect(connection_.get(), &ProcessorConnection::changed, this, &InitialScreen::onProcessorChanged);
    connect(&scope_.account(), &AuthProvider::changed, this, [this] {
        rebuild();
        showShortcuts();
    });
    // The cast gives null when there is no GUI application. Then lifecycle_ stays empty, which
    // canFeel() takes as being in front.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            lifecycle_ = appLifecycleStateFor(state);
            stage_->setLifecycleState(*lifecycle_);
        });

    // The state found at start is never felt.
    const ProcessorStatus status = connection_->status();
    processorWasReady_ = status == ProcessorStatus::ready && connection_->controller();
    processorWasDown_ = status == ProcessorStatus::lost || status == ProcessorStatus::failed;
    // Registration has to begin here, because publishWhenListening() copies shortcuts_ before it
    // calls listening() itself. A QCoro task runs at once up to its first suspension, so
    // shortcuts_ is set when this call returns.
    listening();

    rebuild();
    // Once the screen sits in its route.
    QMetaObject::invokeMethod(this, &InitialScreen::dependenciesChanged, Qt::QueuedConnection);
}

// Gives back what the screen holds outside itself. The orientation lock and the puck are released
// without asking whether the screen was on show, just as followWhoIsOnShow() does on each change
// that finds it hidden.
InitialScreen::~InitialScreen() {
    pendingTimer_.cancel();
    // As a child object it would go in the QObject destructor anyway, but by then the fields that
    // onSnapshot() uses are destroyed. Deleting a null pointer does nothing.
    delete snapshotSubscription_.data();
    OrientationLock::closeFor(this);
    ProcessorPuck::comeBackFor(this);
}

// ---- Arrival on show and facts ----

Navigator* InitialScreen::navigator() const { return nearestNavigator(this); }

// Looks for the route whose content is this screen and keeps it, so later calls skip the search.
// The QPointer empties itself when the route is destroyed, while hadRoute_ stays true: that is how
// isOnShow() tells a screen not yet in a route from one whose route is gone. Once leaving_ is set,
// the search is not repeated.
Route* InitialScreen::pageRoute() const {
    if (pageRoute_ || leaving_) return pageRoute_;
    if (Navigator* found = navigator())
        for (Route* route : found->routes())
            if (route->content() == this) pageRoute_ = route;
    hadRoute_ = hadRoute_ || pageRoute_;
    return pageRoute_;
}

// Besides answering, this sets leaving_, which no code here clears again. From then on the answer
// is false, and readFacts() starts no new round.
bool InitialScreen::isOnShow() const {
    Route* route = pageRoute();
    // A route once held and now gone: the screen is going away with it.
    if (!route && hadRoute_) leaving_ = true;
    if (leaving_) return false;
    // A screen that has not been found in a route counts as on show.
    return !route || appRouteTracker().isPageOnShow(route);
}

// Stricter than isOnShow(): a running transition also counts as something above, even when this
// screen's route is already the top one. Without a route or a navigator the answer is false.
bool InitialScreen::routeAboveHome() const {
    Route* route = pageRoute();
    if (!route) return false;
    Navigator* found = navigator();
    return found && (found->currentRoute() != route || found->transitionRunning());
}

// If wasOnShow_ is still false, a screen that is already on show counts as arriving here and reads
// its facts. The DJ host is also followed from this point, so the first rebuild in the constructor
// has no DJ reading yet.
void InitialScreen::dependenciesChanged() {
    pageRoute();
    followWhoIsOnShow();
    followKivoHost();
    showShortcuts();
}

// The lock and the puck are set on each call, but the rest depends on the change since the last
// call: hidden to shown reads the facts and rebuilds, shown to hidden just rebuilds. A call that
// finds the same state does neither.
void InitialScreen::followWhoIsOnShow() {
    const bool onShow = isOnShow();
    if (onShow) {
        OrientationLock::openFor(this);
        ProcessorPuck::standAsideFor(this);
    } else {
        OrientationLock::closeFor(this);
        ProcessorPuck::comeBackFor(this);
    }
    const bool arrived = onShow && !wasOnShow_;
    const bool changed = onShow != wasOnShow_;
    wasOnShow_ = onShow;
    if (arrived) readFacts();
    if (changed) afterFrame([this] { rebuild(); });
}

// Each call takes a new round number, which makes the answers of earlier rounds stale.
void InitialScreen::readFacts() {
    if (leaving_) return;
    detach(readFactsRound(++factsRound_), "home_facts");
}

// Applies an answer if its round is still the latest. When round 3 starts while round 2 is
// waiting, round 2 resumes, finds factsRound_ at 3 and drops its answer.
QCoro::Task<void> InitialScreen::readFactsRound(int round) {
    QPointer<InitialScreen> self(this);
    // The copy keeps the callable and its captures alive in this frame, even if the screen and its
    // parts_ are destroyed during the wait.
    const HomeFactsReader reader = parts_.readFacts;
    QCoro::Task<std::optional<HomeFacts>> reading = reader(scope_);
    const std::optional<HomeFacts> facts = co_await std::move(reading);
    // The check of self comes first because the later ones read members. An empty answer leaves
    // the old facts in place, and equal facts cause no rebuild.
    if (!self || !facts || factsRound_ != round || *facts == facts_) co_return;
    facts_ = *facts;
    rebuild();
    showShortcuts();
}

// ---- Processor ----

void InitialScreen::onProcessorChanged() {
    feelProcessorChange();
    rebuild();
}

// Compares the state with the two flags so that a change is felt once, not on each signal. The
// flags are updated before canFeel() is asked, so a change that happens out of sight is not felt
// late, on return.
void InitialScreen::feelProcessorChange() {
    const ProcessorStatus status = connection_->status();
    const bool ready = status == ProcessorStatus::ready && connection_->controller();
    const bool down = status == ProcessorStatus::lost || status == ProcessorStatus::failed;
    const bool becameReady = ready && !processorWasReady_;
    const bool wentDown = down && !processorWasDown_;
    processorWasReady_ = ready;
    // The down flag outlasts the down state: after lost, a status that is neither ready nor
    // connecting keeps it true, so a failed that follows gives no second error pulse. Ready with a
    // controller, or connecting, clears it, and the next loss is felt again.
    processorWasDown_ = down || (processorWasDown_ && !ready && status != ProcessorStatus::connecting);
    if (!canFeel()) return;
    if (becameReady) HapticFeedback::impact(HapticImpact::success);
    if (wentDown) HapticFeedback::impact(HapticImpact::error);
}

bool InitialScreen::canFeel() const {
    const bool inFront = !lifecycle_ || *lifecycle_ == AppLifecycleState::resumed;
    return inFront && isOnShow() && !routeAboveHome();
}

// ---- DJ desk ----

void InitialScreen::followKivoHost() {
    KivoEngineHost* host = scope_.kivoEngineHost();
    // Returning for the same host prevents a second connection, which would run the handler twice
    // per change.
    if (host == kivoHost_) return;
    if (kivoHost_) disconnect(kivoHost_, nullptr, this, nullptr);
    kivoHost_ = host;
    if (host) connect(host, &KivoEngineHost::changed, this, [this] {
            followKivoEngine();
            rebuild();
        });
    followKivoEngine();
}

// Runs on each change of the host, but acts when the engine pointer differs. An engine counts only
// once its host is born; until then it is taken as null.
void InitialScreen::followKivoEngine() {
    KivoEngine* engine = kivoHost_ && kivoHost_->isBorn() ? kivoHost_->engine() : nullptr;
    if (engine == kivoEngine_) return;
    delete snapshotSubscription_.data();
    kivoEngine_ = engine;
    // The old engine's reading must go, or the first snapshot of the new one would be compared
    // with it and might be dropped as unchanged.
    kivoReading_.reset();
    if (kivoHost_ && engine) {
        // The subscription hangs on an object of its own, so it can be replaced with the engine
        // while the screen lives on.
        snapshotSubscription_ = new QObject(this);
        kivoHost_->snapshots()->listen(snapshotSubscription_, [this](const KivoSnapshot& snapshot) { onSnapshot(snapshot); });
    }
    afterFrame([this] { rebuild(); });
}

// Thins the snapshots down to changes worth a rebuild: playing, recording or the whole second.
// With the first two unchanged, 61.2 s followed by 61.9 s returns early, and 62.0 s rebuilds. The
// stored reading therefore keeps the time of the last accepted snapshot.
void InitialScreen::onSnapshot(const KivoSnapshot& snapshot) {
    if (!kivoHost_) return;
    HeardPositionLookup heard;
    if (const KivoOutputReading* outputs = parts_.kivoOutputsOf(*kivoHost_))
        heard = [outputs](DeckId deck) -> std::optional<double> {
            return deck == DeckId::a ? outputs->value().heardA : outputs->value().heardB;
        };
    const KivoHomeReading reading = kivoHomeReadingOf(snapshot, heard);
    if (kivoReading_ && kivoReading_->playing == reading.playing && kivoReading_->recording == reading.recording &&
        wholeSecondsOf(*kivoReading_) == wholeSecondsOf(reading))
        return;
    kivoReading_ = reading;
    rebuild();
}

// ---- Shortcuts ----

QFuture<void> InitialScreen::listening() {
    // The completion must exist before registerListener() starts, since that body runs at once and
    // copies it. Later calls find it and share its future, so the listener is registered once.
    if (!listening_) {
        listening_.emplace();
        detach(registerListener(), "home_shortcuts");
    }
    return listening_->future();
}

// Works on local copies of the channel and the completion, so it can finish after the screen is
// gone. The handler reaches the screen through a QPointer for the same reason.
QCoro::Task<void> InitialScreen::registerListener() {
    std::shared_ptr<HomeShortcuts> channel = parts_.makeShortcuts();
    shortcuts_ = channel;
    SharedCompletion<void> done = *listening_;
    QPointer<InitialScreen> self(this);
    HomeShortcuts::PickHandler handler = [self](HomeShortcutKind kind) {
        if (self) self->onShortcutPicked(kind);
    };
    QCoro::Task<void> registration = channel->listen(std::move(handler));
    co_await std::move(registration);
    done.complete();
}

// Signed out, the list is empty, which clears what an earlier account had published once
// showShortcuts() sends it.
QList<HomeShortcut> InitialScreen::shortcutsNow() const {
    if (!scope_.account().currentUser()) return {};
    return {HomeShortcut{HomeShortcutKind::alignment, homeAlignmentTitle(facts_.sessionOpen, l10n(this))}};
}

// The title depends on the facts and the language, so this is called after either changes and
// after account changes. publishedShortcuts_ starts without a value, which differs from an empty
// list: the first call publishes even when there is nothing to offer.
void InitialScreen::showShortcuts() {
    QList<HomeShortcut> list = shortcutsNow();
    if (publishedShortcuts_ && *publishedShortcuts_ == list) return;
    publishedShortcuts_ = list;
    detach(publishWhenListening(std::move(list)), "home_shortcuts");
}

QCoro::Task<void> InitialScreen::publishWhenListening(QList<HomeShortcut> list) {
    std::shared_ptr<HomeShortcuts> channel = shortcuts_;
    const QFuture<void> registered = listening();
    co_await registered;
    QCoro::Task<void> publishing = channel->publish(std::move(list));
    co_await std::move(publishing);
}

// Keeps the pick instead of opening it, since the account may still be signing in. A newer pick
// replaces the older one and gets a full 10 seconds.
void InitialScreen::onShortcutPicked(HomeShortcutKind kind) {
    pendingShortcut_ = kind;
    // Without this, a pick at 0 s would let its timer drop a second pick, made at 9 s, after just
    // one second.
    pendingTimer_.cancel();
    QPointer<InitialScreen> self(this);
    pendingTimer_ = scope_.scheduler().singleShot(kPendingShortcutLife, [self] {
        if (self) self->pendingShortcut_.reset();
    });
    rebuild();
}

// Clears the pages above home and pushes the shortcut's route. While the account is signed out or
// busy the pick stays pending, and the rebuild after the next account change tries again.
QCoro::Task<void> InitialScreen::openPendingShortcut() {
    if (!pendingShortcut_) co_return;
    const AuthProvider& account = scope_.account();
    if (!account.currentUser() || account.isBusy()) co_return;
    const HomeShortcutKind kind = *pendingShortcut_;
    // Taken before the first wait, so a rebuild during the pops cannot start a second flow for the
    // same pick.
    pendingShortcut_.reset();
    pendingTimer_.cancel();

    QPointer<InitialScreen> self(this);
    QPointer<Navigator> routes(navigator());
    if (!routes) co_return;
    for (int pops = 0; pops < kMostPops && routes->canPop(); ++pops) {
        Route* top = routes->currentRoute();
        // A page that asks before closing keeps itself: the flow ends.
        if (!top->allowsBackPop()) co_return;
        routes->pop();
        // Gives the event loop a turn after each pop. The screen or the navigator may be destroyed
        // in that time, hence the check below.
        co_await scope_.scheduler().sleep(Millis(0));
        if (!self || !routes) co_return;
    }
    // After kMostPops pops a page may still be above home; the flow then ends without pushing.
    if (routes->canPop()) co_return;
    if (!co_await untilNothingLeaves()) co_return;
    if (!self || !routes) co_return;
    routes->pushNamed(homeShortcutRoute(kind));
}

// Answers false when the transition outlasts kLeavingCap. The caller has already cleared the pick
// by then, so that shortcut is dropped.
QCoro::Task<bool> InitialScreen::untilNothingLeaves() {
    if (!pageRoute()) co_return true;
    QPointer<Navigator> routes(navigator());
    if (routes && routes->transitionRunning()) {
        SharedCompletion<void> left;
        const QMetaObject::Connection watch = connect(routes, &Navigator::transitionChanged, this, [routes, left]() mutable {
            if (routes && !routes->transitionRunning()) left.complete();
        });
        // Temporaries stay out of the awaited expressions (the compiler may destroy them twice).
        QCoro::Task<bool> waiting = withinTimeLimit(scope_.scheduler(), awaitDone(left.future()), kLeavingCap, "home_shortcuts");
        const bool inTime = co_await std::move(waiting);
        // The connection belongs to the screen and would otherwise go on completing a wait that
        // has ended.
        disconnect(watch);
        if (!inTime) co_return false;
    }
    // The end of the current frame.
    co_await scope_.scheduler().sleep(Millis(0));
    co_return true;
}

// ---- Privacy and language ----

QCoro::Task<void> InitialScreen::openPrivacyPolicy() {
    // Parsed at the first tap and kept. Strict mode makes a malformed address invalid, which leads
    // to the warning branch below.
    if (!privacyPolicyUri_) privacyPolicyUri_ = QUrl(scope_.privacyPolicyUrl(), QUrl::StrictMode);
    const QUrl address = *privacyPolicyUri_;
    std::shared_ptr<platform::UrlLauncher> launcher = scope_.plugins() ? scope_.plugins()->urlLauncher : nullptr;
    QPointer<InitialScreen> self(this);
    bool opened = false;
    if (launcher && address.isValid() && !address.isEmpty()) {
        try {
            QCoro::Task<bool> launching = launcher->launch(address, platform::LaunchMode::platformDefault);
            opened = co_await std::move(launching);
        } catch (const std::exception& error) {
            qWarning().noquote() << "initial_screen: the privacy policy did not open:" << error.what();
        }
    } else {
        qWarning().noquote() << "initial_screen: no privacy-policy page to open";
    }
    // No usable address or launcher, an exception and a false answer from the launcher all end in
    // the same notice, provided the screen still exists.
    if (opened || !self) co_return;
    showNotification(pickFor(self, "Could not open the privacy policy.", "No fue posible abrir la política de privacidad.",
                             "Não foi possível abrir a política de privacidade."),
                     self);
}

QCoro::Task<void> InitialScreen::openLanguageMenu() {
    auto* menu = new HomeLanguageMenu;
    if (RTAApp* root = RTAApp::of(this)) {
        // The button and the dialog layer have different parents, so the button's corner goes
        // through global coordinates to become a position inside the layer.
        const QRect anchor(root->dialogs().mapFromGlobal(languageButton_->mapToGlobal(QPoint(0, 0))), languageButton_->size());
        menu->setProperty("anchorRect", anchor);
    }
    QPointer<InitialScreen> self(this);
    QCoro::Task<std::optional<QVariant>> choosing = ModalDialog::open(this, menu, QStringLiteral("initial_language_menu"));
    const std::optional<QVariant> answer = co_await std::move(choosing);
    // No answer means that nothing was chosen, and the locale stays as it is.
    if (!self || !answer) co_return;
    chooseLocale(AppLocale::fromTag(answer->toString()));
}

void InitialScreen::chooseLocale(const AppLocale& locale) { scope_.locale().setLocale(locale); }

// ---- Build ----

void InitialScreen::afterFrame(std::function<void()> work) {
    // Queued with the screen as context: the work runs on a later turn of the event loop, and Qt
    // discards it if the screen is destroyed first.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void InitialScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        rebuild();
        showShortcuts();
    }
    QWidget::changeEvent(event);
}

bool InitialScreen::eventFilter(QObject* watched, QEvent* event) {
    // The login button's presses drive its door's press feedback.
    if (watched == loginButton_) {
        if (event->type() == QEvent::MouseButtonPress)
            loginDoor_->pointerDown(static_cast<QMouseEvent*>(event)->position());
        else if (event->type() == QEvent::MouseMove)
            loginDoor_->pointerMove(static_cast<QMouseEvent*>(event)->position());
        else if (event->type() == QEvent::MouseButtonRelease)
            loginDoor_->pointerUp();
    }
    // The base class returns false, so the button still receives the event and handles its own
    // tap.
    return QWidget::eventFilter(watched, event);
}

// Brings the widgets in line with the current state. It holds no state of its own beyond the build
// counter and the last entries and pill size, which spare the stage needless work.
void InitialScreen::rebuild() {
    ++builds_;
    const AppLocalizations* table = AppLocalizations::of(this);
    const AppLocalizations& texts = table ? *table : currentL10n();
    QPalette page = palette();
    if (const AppThemeData* theme = findThemeData(this)) page.setColor(QPalette::Window, theme->scaffoldBackground);
    setPalette(page);

    const AuthProvider& account = scope_.account();
    const bool signedIn = account.currentUser().has_value();
    const bool busy = account.isBusy();
    // The stage redraws its cards on every new list: hand it one only when it differs.
    if (std::vector<StageEntry> entries = homeStageEntries(facts_, texts); entries != entries_) {
        entries_ = entries;
        stage_->setEntries(entries_);
    }
    stage_->setSignedIn(signedIn);
    stage_->setReady(!busy);
    stage_->setKivoPlaying(kivoReading_ && kivoReading_->playing);
    stage_->setOnShow(isOnShow());

    languageButton_->setToolTip(texts.pick("Language", "Idioma", "Idioma"));
    languageButton_->setAccessibleName(languageButton_->toolTip());
    privacyButton_->setToolTip(texts.pick("Open the privacy policy", QStringLiteral("Abrir la política de privacidad"),
                                          QStringLiteral("Abrir a política de privacidade")));
    privacyButton_->setAccessibleName(privacyButton_->toolTip());

    loginDoor_->setEnabled(!busy);
    loginButton_->setBusy(busy);
    // Asks the door rather than the busy flag, so the tap is fitted to what the door reports after
    // setEnabled(). The button's place is measured at the tap, not here, because the layout may
    // move it in between.
    if (loginDoor_->enabled())
        loginButton_->setTap([this] {
            loginDoor_->open(loginButton_, loginButton_->mapToGlobal(QPointF(0, 0)), QSizeF(loginButton_->size()));
        });
    else
        loginButton_->setTap({});

    pill_->setLook(processorLookOf(*connection_));
    pill_->setName(connection_->modelName());
    // A pill of another width takes its new place in the top bar.
    if (pill_->sizeHint() != pillSize_) {
        pillSize_ = pill_->sizeHint();
        stage_->setPill(pill_);
    }

    // Each rebuild retries a pending pick. If several calls are queued, the first one that can act
    // clears the pick and the others return at once.
    if (pendingShortcut_) afterFrame([this] { detach(openPendingShortcut(), "home_shortcuts"); });
}

}  // namespace quorvalen
