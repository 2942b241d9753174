/*
 * Runs the processor screen: a rail beside one content at a time, which contentNow picks from
 * search, a wait sign, the system and the saved configurations. Changes of the state and of the
 * watched controller end in rebuild, which feeds the rail, swaps content in setContent, fills the
 * system in refreshSystem and refreshPanel, and places it all in arrange. Until the first show
 * starts the state, rebuild does nothing. Panel writes go to state_. Saving and deleting run as
 * detached coroutines that hold the screen by QPointer and check it after each wait.
 */
#include "screens/system_view/processor/processor_setup_page.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "core/motion/motion_settings.h"
#include "l10n/app_localizations.h"
#include "navigation/app_route_tracker.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "services/auth_provider.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/app_routes.h"
#include "screens/device_control/puck/processor_puck.h"
#include "screens/device_control/search/processor_search_view.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/system_view/processor/main_volume_adjustment.h"
#include "screens/system_view/processor/processor_adjustment.h"
#include "screens/system_view/processor/routing_adjustment.h"
#include "screens/system_view/processor/processor_system.h"
#include "screens/system_view/processor/setup_rail.h"
#include "screens/system_view/processor/setup_signs.h"
#include "screens/system_view/processor/setup_texts.h"
#include "screens/system_view/processor/system_declaration_screen.h"
#include "screens/system_view/processor/whole_system_settings.h"
#include "screens/system_view/system_view.h"
#include "screens/system_view/widgets/framed_target.h"
#include "platform/share.h"
#include "services/ai_backend_settings_service.h"
#include "services/http_ai_alignment_api_client.h"
#include "services/haptic_feedback.h"
#include "widgets/app_notification_overlay.h"
#include "widgets/question_dialog.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace {
constexpr const char* kTag = "processor_setup";

// True when the write's outcome is ok.
QCoro::Task<bool> landed(std::function<QCoro::Task<WriteOutcome>()> write) {
    // write is a by-value parameter, so the callable stays in the coroutine's frame until the task
    // ends. An exception from it is not turned into false but passes to whoever awaits.
    auto writing = write();
    co_return co_await std::move(writing) == WriteOutcome::ok;
}

// Takes every press over what lies below, so the stale or zeroing system ignores touches.
class TouchGuard : public QWidget {
public:
    explicit TouchGuard(QWidget* parent) : QWidget(parent) { setObjectName("processor_system_write_guard"); }

protected:
    // An accepted event does not travel on to the parent. The guard paints nothing, so the system
    // stays visible under it; arrange raises it above the view.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
};

// A layer of one colour at an opacity.
class Wash : public QWidget {
public:
    explicit Wash(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        QPainter painter(this);
        QColor deep = QuorvalenTheme::of(this).stageBackground;
        // At 0.82 the colour covers most of the stale system and lets 18 percent of it show
        // through.
        deep.setAlphaF(0.82);
        painter.fillRect(rect(), deep);
    }
};

// The chip over the stale system while the same processor is awaited.
class ReconnectChip : public QWidget {
public:
    ReconnectChip(Scheduler& scheduler, QWidget* parent) : QWidget(parent) {
        setObjectName("processor_reconnecting");
        setToolTip(setup_texts::connecting(this));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        const QColor green = findThemeData(parent) ? QuorvalenTheme::of(parent).success : QuorvalenTheme::darkColors().success;
        auto* icon = new LineIcon(LineIconKind::bluetooth, 20);
        icon->setColor(green);
        row->addWidget(icon);
        // The setting is read once, when the chip is made; a chip already shown keeps its ring or
        // its still sign.
        if (MotionSettings::animationsEnabled()) {
            auto* ring = new ProgressRing(scheduler, 20);
            ring->setColor(green);
            row->addWidget(ring);
        } else {
            auto* still = new LineIcon(LineIconKind::sync, 20);
            still->setColor(green);
            row->addWidget(still);
        }
        // Reaches only children that exist by now, so it comes after the row is filled; presses
        // and tool tips then land on the chip itself.
        for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        const QuorvalenTheme& theme = QuorvalenTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.success, 1));
        painter.setBrush(theme.stageBackground);
        // Half a pixel in on each side, the 1 px line falls on whole pixels and is not cut at the
        // edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};
}  // namespace

ProcessorSetupScreen::ProcessorSetupScreen(AppScope& scope, Navigator& navigator, EngineListen listen,
                                           QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      navigator_(navigator),
      scheduler_(scope.scheduler()),
      listen_(std::move(listen)),
      connection_(ProcessorConnection::instance()),
      store_(SavedConfigurationStore::forDocuments(scope.directories().documents)) {
    setObjectName("processor_setup_screen");
    setAutoFillBackground(false);
    state_ = std::make_unique<ProcessorSetupScreenState>(
        connection_, scope.preferences(), AiBackendSettingsService(scope.preferences(), scope.backendBaseUrl()),
        scheduler_, currentL10n());
    // The rail starts with empty callbacks; the first rebuild gives it the working ones.
    rail_ = new Rail(scheduler_, RailInputs{Qt::Vertical, false, connection_, {}, [] {}, [] {}, [] {}}, this);
    contentHost_ = new QWidget(this);
    switchFade_ = new QGraphicsOpacityEffect(contentHost_);
    switchFade_->setOpacity(1.0);
    // The effect is enabled only while the opacity is below 1, as an enabled one draws the whole
    // content into a pixmap first.
    switchFade_->setEnabled(false);
    contentHost_->setGraphicsEffect(switchFade_);
    switching_ = std::make_unique<FrameAnimation>(scheduler_, kSwitch);
    // 1 means arrived: no fade and no slide. The tick below sets the fade from this value, and
    // arrange reads it for the slide, so both run together.
    switching_->setValue(1.0);
    connect(switching_.get(), &FrameAnimation::ticked, this, [this] {
        switchFade_->setOpacity(switching_->value());
        switchFade_->setEnabled(switching_->value() < 1.0);
        arrange();
    });
    staleFade_ = std::make_unique<FrameAnimation>(scheduler_, kSwitch);
    // 1 stands for a live system, 0 for a stale one; refreshSystem moves it.
    staleFade_->setValue(1.0);
    connect(state_.get(), &ProcessorSetupScreenState::changed, this, &ProcessorSetupScreen::rebuild);
}

ProcessorSetupScreen::~ProcessorSetupScreen() {
    // Cut before dispose, so that a change of the controller during it no longer calls rebuild.
    QObject::disconnect(deviceWatch_);
    state_->dispose();
}

void ProcessorSetupScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event comes each time the screen is shown again, but the state is to be started once.
    // started_ is set before start because rebuild ignores every signal until then.
    if (started_) return;
    started_ = true;
    if (const AppLocalizations* table = AppLocalizations::of(this)) state_->setLocalizations(*table);
    state_->start();
    rebuild();
}

void ProcessorSetupScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && started_)
        if (const AppLocalizations* table = AppLocalizations::of(this)) state_->setLocalizations(*table);
}

double ProcessorSetupScreen::systemOpacity() const { return systemFade_ ? systemFade_->opacity() : 1.0; }

void ProcessorSetupScreen::adjustWholeSystem(WholeSystem which) {
    state_->adjustWholeSystem(which);
    // The state decides whether the panel opens; the list is read only if it did, so the files are
    // not listed on every rebuild.
    if (which == WholeSystem::savedConfigurations && state_->openWholeSystem() == which) readSavedConfigurations();
}

SavedConfigurationsInputs ProcessorSetupScreen::savedConfigurationsOf(const std::shared_ptr<DeviceControlController>& c) {
    SavedConfigurationsInputs inputs;
    inputs.configurations = savedList_;
    inputs.profile = c && c->snapshot() ? &c->snapshot()->profile() : nullptr;
    inputs.saving = saving_;
    // A single setting on its way anywhere withholds onSave, as the reading could catch the
    // processor between two values. Nor is there a save without a controller or while another one
    // runs.
    bool onItsWay = false;
    for (const auto& [key, state] : state_->settingStates())
        if (state == SettingState::onItsWay) onItsWay = true;
    if (c && !onItsWay && !saving_) inputs.onSave = [this] { saveConfiguration(); };
    inputs.onView = [this](const SavedConfiguration& configuration) { viewConfiguration(configuration); };
    inputs.onShare = [this](const SavedConfiguration& configuration, QRect anchor) {
        shareConfiguration(configuration, anchor);
    };
    inputs.onDelete = [this](const SavedConfiguration& configuration) { deleteConfiguration(configuration); };
    ProcessorSetupScreenState* state = state_.get();
    inputs.onClose = [state] { state->closeAdjustment(); };
    return inputs;
}

void ProcessorSetupScreen::readSavedConfigurations() {
    try {
        savedList_ = store_.list();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("saved_configurations_not_listed: ") + QString::fromUtf8(error.what());
        // A folder that cannot be read is shown as an empty list, with the reason only in the log.
        savedList_ = std::vector<SavedConfiguration>{};
    }
    rebuild();
}

QString ProcessorSetupScreen::proposedNameFor(const ProcessorProfile& profile) const {
    const AppLocalizations* table = AppLocalizations::of(this);
    const QLocale locale(table ? table->localeName() : currentLocaleTag());
    // The pattern puts day before month in every language: model M on 3 April at 9:05 gives M
    // 03/04 09:05. The locale has a say only in the digits.
    return profile.modelName + QLatin1Char(' ') + locale.toString(QDateTime::currentDateTime(), QStringLiteral("dd/MM HH:mm"));
}

// Gives true only if sync, snapshot and full reading all succeed with no write in between; every
// other way out before save returns false. An exception, for instance from store.save, is left to
// saveFlow.
QCoro::Task<bool> ProcessorSetupScreen::saveWhatTheProcessorHas(std::shared_ptr<DeviceControlController> d,
                                                                const SavedConfigurationStore& store, QString name) {
    // Compared with the time after both reads: 5000 ms before and 5200 after means a write fell
    // between, and the reading may mix old and new values. Two empty times are equal and pass.
    const std::optional<Millis> before = d->lastWriteAt();
    auto syncing = d->sync(true);
    if (!co_await std::move(syncing)) co_return false;
    // A copy, so changes to the controller during the full reading do not alter what is saved.
    const std::optional<ProcessorSnapshot> snapshot = d->snapshot();
    if (!snapshot) co_return false;
    auto reading = d->readFullReading();
    const std::optional<QString> full = co_await std::move(reading);
    if (!full) co_return false;
    // A write that began during the reads is not in the file.
    if (d->lastWriteAt() != before) co_return false;
    store.save(*full, d->processorIdentity(), name, *snapshot);
    co_return true;
}

namespace {
QCoro::Task<void> saveFlow(QPointer<ProcessorSetupScreen> self, std::shared_ptr<DeviceControlController> d) {
    auto* dialog = new NameDialog(self->proposedNameFor(d->snapshot()->profile()), self);
    auto asking = ModalDialog::open(self, dialog, QStringLiteral("saved_configuration_name"));
    const std::optional<QVariant> answer = co_await std::move(asking);
    // While the dialog was open the user may have cancelled, the screen gone or another processor
    // taken over; the name was meant for d, so nothing is saved then.
    if (!answer || !self || self->state().device() != d) co_return;
    // Rebuilds the panel without onSave. Each path on which the screen still exists must set it
    // back to false, or saving stays withheld.
    self->setSaving(true);
    bool saved = false;
    try {
        auto saving = ProcessorSetupScreen::saveWhatTheProcessorHas(d, self->store(), answer->toString());
        saved = co_await std::move(saving);
    } catch (const std::exception& error) {
        // A file that cannot be written is said, not lost without a word.
        qWarning().noquote() << QStringLiteral("saved_configuration_not_written: ") + QString::fromUtf8(error.what());
        if (!self) co_return;
        self->setSaving(false);
        HapticFeedback::impact(HapticImpact::heavy);
        showNotification(pickFor(self, "Not saved: the file could not be written.",
                                 "No se guardó: no se pudo escribir el archivo.", "Não salvou: não deu para gravar o arquivo."),
                         self);
        co_return;
    }
    if (!self) co_return;
    self->setSaving(false);
    HapticFeedback::impact(saved ? HapticImpact::light : HapticImpact::heavy);
    if (saved) self->readSavedConfigurations();
    else
        showNotification(pickFor(self, "Not saved: the processor's reading did not come back whole.",
                                 "No se guardó: la lectura del procesador no llegó completa.",
                                 "Não salvou: a leitura do processador não veio inteira."),
                         self);
}

QCoro::Task<void> deleteFlow(QPointer<ProcessorSetupScreen> self, SavedConfiguration configuration) {
    auto* dialog = new QuestionDialog(
        QStringLiteral("saved_configuration_delete"),
        {pickFor(self, "Delete ", "¿Eliminar ", "Excluir ") + configuration.name + QStringLiteral("?"), QString(),
         l10n(self).dialogCancel(), pickFor(self, "Delete", "Eliminar", "Excluir")},
        QuestionDialog::Tone::danger);
    if (auto* yes = dialog->findChild<QPushButton*>(QStringLiteral("saved_configuration_delete_confirm")))
        yes->setObjectName("saved_configuration_delete_yes");
    auto asking = ModalDialog::open(self, dialog);
    const std::optional<QVariant> answer = co_await std::move(asking);
    if (!self || !answer || !answer->toBool()) co_return;
    try {
        self->store().remove(configuration);
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("saved_configuration_not_deleted: ") + QString::fromUtf8(error.what());
    }
    // Read again after a failure too, so the list shows what is really stored.
    self->readSavedConfigurations();
}

QCoro::Task<void> viewFlow(QPointer<ProcessorSetupScreen> self, SavedConfiguration configuration) {
    auto* dialog = new ModalDialog(self);
    dialog->setObjectName("saved_configuration_view_dialog");
    dialog->setFrame(16, 1, &QuorvalenTheme::border);
    auto* fill = new QVBoxLayout(dialog);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* view = new SavedConfigurationView(configuration, self);
    fill->addWidget(view);
    const QSize room = self->window()->size();
    // At most 520 by 640, and at least 24 px smaller than the window in each direction: a window
    // of 400 by 800 gives 376 by 640.
    const QSize size(std::min(520, room.width() - 24), std::min(640, room.height() - 24));
    view->setMaximumSize(size);
    dialog->setFixedSize(size);
    dialog->setProperty("placeAtTop", true);
    auto asking = ModalDialog::open(self, dialog);
    co_await std::move(asking);
}

// The service's transducer list at the configured address with the account's token; the client is
// closed whether the fetch succeeds or not.
QCoro::Task<RemoteTransducerCatalog> fetchTransducersFor(AppScope* app) {
    // The address is loaded for each fetch, so a changed setting counts from the next one. app
    // must outlive the fetch, as the token source and the client's scheduler come from it.
    const QString baseUrl = AiBackendSettingsService(app->preferences(), app->backendBaseUrl()).loadBaseUrl();
    IdTokenSource tokens = [app](bool forceRefresh) { return app->account().getIdToken(forceRefresh); };
    HttpAiAlignmentApiClient client(baseUrl, std::move(tokens), app->scheduler());
    // Holding the exception lets close run once for both outcomes before it is thrown on to the
    // caller.
    std::exception_ptr failure;
    RemoteTransducerCatalog catalog;
    try {
        auto fetching = client.fetchTransducers();
        catalog = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    client.close();
    if (failure) std::rethrow_exception(failure);
    co_return catalog;
}

QCoro::Task<void> shareFlow(std::shared_ptr<platform::Share> share, QString file, QRect anchor) {
    auto sharing = share->shareFile({file, QStringLiteral("application/json"), anchor});
    const platform::ShareResult result = co_await std::move(sharing);
    if (result.outcome == platform::ShareOutcome::failed)
        qWarning().noquote() << QStringLiteral("saved_configuration_not_shared: ") + result.error;
}
}  // namespace

void ProcessorSetupScreen::declareSystem() {
    const std::optional<QString> id = state_->deviceId();
    const auto& ways = state_->declaredWays();
    const auto c = state_->device();
    // All four are needed: the id to store the ways under, the ways to start from, and a live
    // snapshot to count the outputs.
    if (!id || !ways || !c || !c->snapshot()) return;
    const int outputs = int(c->snapshot()->channels().size());
    const bool guidedOrLabOpen = appRouteTracker().hasPage(QStringLiteral("/ai-alignment")) ||
                                 appRouteTracker().hasPage(QStringLiteral("/landing"));
    SystemDeclarationScreen::AlignAction align;
    // account() is called only for an account that already exists; without one the declaration
    // screen gets neither align nor the catalog fetch.
    AuthProvider* account = scope_.accountCreated() ? &scope_.account() : nullptr;
    // align stays empty while either page is in the route stack, and also without a signed-in
    // account that is idle.
    if (!guidedOrLabOpen && account && account->currentUser() && !account->isBusy()) {
        Navigator* navigator = &navigator_;
        align = [navigator](QList<AiViaConfig> list) {
            navigator->pushNamed(QStringLiteral("/ai-alignment"), QVariant::fromValue(list));
        };
    }
    SystemDeclarationScreen::CatalogFetch fetchCatalog;
    if (account) {
        AppScope* app = &scope_;
        fetchCatalog = [app] { return fetchTransducersFor(app); };
    }
    auto* screen = new SystemDeclarationScreen(scheduler_, navigator_, *ways, outputs, align, std::move(fetchCatalog));
    Route* route = navigator_.pushPage(screen, QStringLiteral("system_declaration"));
    if (!route) return;
    QPointer<ProcessorSetupScreen> self(this);
    // Fixed when the page opens, so the ways are stored for the processor they were declared for
    // even if another one is connected by the time it closes.
    const QString processorId = *id;
    connect(route, &Route::popped, this, [self, processorId](const QVariant& result) {
        // Going back without finishing pops some other result or none, and then the kept ways stay
        // as they are.
        if (!self || result.metaType() != QMetaType::fromType<QList<AiViaConfig>>()) return;
        self->keepDeclaration(processorId, result.value<QList<AiViaConfig>>());
    });
}

void ProcessorSetupScreen::keepDeclaration(const QString& processorId, const QList<AiViaConfig>& ways) {
    // The lambda must capture nothing: captures live in the temporary closure, which is gone after
    // the first suspension, while parameters are copied into the coroutine's frame.
    detach(
        [](QPointer<ProcessorSetupScreen> self, ProcessorSetupScreenState* state, QString id,
           QList<AiViaConfig> list) -> QCoro::Task<void> {
            auto keeping = state->keepDeclaration(id, list);
            const bool kept = co_await std::move(keeping);
            if (!kept && self) showNotification(setup_texts::declarationNotKept(self), self);
        }(QPointer<ProcessorSetupScreen>(this), state_.get(), processorId, ways),
        kTag);
}

void ProcessorSetupScreen::saveConfiguration() {
    const auto d = state_->device();
    if (!d || !d->snapshot() || saving_) return;
    detach(saveFlow(QPointer<ProcessorSetupScreen>(this), d), kTag);
}

void ProcessorSetupScreen::setSaving(bool saving) {
    saving_ = saving;
    rebuild();
}

void ProcessorSetupScreen::viewConfiguration(const SavedConfiguration& configuration) {
    detach(viewFlow(QPointer<ProcessorSetupScreen>(this), configuration), kTag);
}

void ProcessorSetupScreen::deleteConfiguration(const SavedConfiguration& configuration) {
    // The coroutine takes a copy, as the reference may end while the dialog waits for its answer.
    detach(deleteFlow(QPointer<ProcessorSetupScreen>(this), configuration), kTag);
}

void ProcessorSetupScreen::shareConfiguration(const SavedConfiguration& configuration, QRect anchor) {
    const auto share = scope_.plugins() ? scope_.plugins()->share : nullptr;
    if (!share) return;
    detach(shareFlow(share, configuration.file, anchor), kTag);
}

void ProcessorSetupScreen::toggleFrameRate() {
    frameRateShown_ = !frameRateShown_;
    delete meter_;
    meter_ = nullptr;
    if (frameRateShown_) {
        // Without listen_ the meter gets an empty function. Otherwise the window is looked up when
        // the meter subscribes, not now.
        FrameTimingsListen listen;
        if (listen_) listen = [this](FrameTimingsHandler handler) { return listen_(window(), scheduler_, std::move(handler)); };
        meter_ = new FrameRateMeter(scheduler_, listen, contentHost_);
        meter_->show();
    }
    // The meter takes its height from the content, so its coming or going moves everything below.
    arrange();
}

// The order decides. With a controller only its own snapshot counts; without one the last snapshot
// keeps the system on screen as stale. Saved configurations fill the content only while no
// controller is there, otherwise they open as a panel in the system. Known values without declared
// ways mean waiting.
ProcessorSetupScreen::Content ProcessorSetupScreen::contentNow() const {
    const auto c = state_->device();
    const std::optional<ProcessorSnapshot> s = c ? c->snapshot() : state_->lastSnapshot();
    if (!c && state_->openWholeSystem() == WholeSystem::savedConfigurations) return Content::savedConfigurations;
    if (!s) return Content::search;
    if (!state_->declaredWays()) return Content::wait;
    return Content::system;
}

void ProcessorSetupScreen::rebuild() {
    if (!started_) return;
    const auto c = state_->device();
    // A new controller replaces the old one's connection, or a processor no longer shown would go
    // on causing rebuilds.
    if (c != watched_) {
        QObject::disconnect(deviceWatch_);
        watched_ = c;
        if (c) deviceWatch_ = connect(c.get(), &DeviceControlController::changed, this, &ProcessorSetupScreen::rebuild);
    }
    const bool portrait = height() > width();
    RailInputs rail;
    rail.axis = portrait ? Qt::Horizontal : Qt::Vertical;
    // The shortest side decides: 1024 by 600 is wide, 1024 by 599 is not. resizeEvent repeats this
    // test and must agree with it.
    rail.wide = std::min(width(), height()) >= 600;
    rail.connection = connection_;
    rail.onSavedSettings = [this] { adjustWholeSystem(WholeSystem::savedConfigurations); };
    rail.onDeviceHeld = [this] { toggleFrameRate(); };
    rail.onDevice = [this] { state_->onDeviceSign(); };
    // An unknown session state counts as open, so the rail is not told that none is open before
    // that is known.
    rail.sessionOpen = state_->alignmentSessionOpen().value_or(true);
    ProcessorSetupScreenState* state = state_.get();
    rail.isSessionOpenNow = [state] { return state->isAlignmentSessionOpenNow(); };
    rail.afterSessionFound = [state] { detach(state->askForOpenAlignmentSession(), kTag); };
    // rail is built anew on every rebuild, so a callback not set here is empty even if the last
    // rebuild had it.
    if (navigator_.canPop()) rail.onBack = [this] { navigator_.maybePop(); };
    if (state_->canDeclareSystem()) rail.onSystem = [this] { declareSystem(); };
    const bool hasEqualizer = c && (c->inputEqualizerSpec() || (c->profile() && c->profile()->inputEqualizer));
    if (hasEqualizer && !inputEqualizerRouteName.isEmpty())
        rail.onInputEqualizer = [this] { navigator_.pushNamed(inputEqualizerRouteName); };
    rail_->setInputs(std::move(rail));

    if (state_->followed() != shownFollowed_) {
        // Read before setContent sets contentBuilt_: the first content appears at once, later
        // changes of followed() play the switch.
        const bool first = !contentBuilt_;
        shownFollowed_ = state_->followed();
        if (!first) playSwitch();
    }
    // Creates the widgets that refreshSystem and arrange use, so it comes before both.
    setContent(contentNow());
    if (content_ == Content::system) refreshSystem();
    if (savedAlone_) savedAlone_->setInputs(savedConfigurationsOf(nullptr));
    arrange();
}

void ProcessorSetupScreen::playSwitch() {
    if (motionFor(this, kSwitch).count() == 0) return;
    switching_->setValue(0.0);
    // Set by hand, as the content must not be seen at full opacity before the first tick.
    switchFade_->setOpacity(0.0);
    switchFade_->setEnabled(true);
    switching_->animateTo(1.0);
}

void ProcessorSetupScreen::setContent(Content content) {
    if (contentBuilt_ && content == content_) return;
    contentBuilt_ = true;
    content_ = content;
    delete search_;
    search_ = nullptr;
    delete wait_;
    wait_ = nullptr;
    delete savedPanel_;
    savedPanel_ = nullptr;
    savedAlone_ = nullptr;
    if (content != Content::system) {
        // The view, panel, guard, chip and search lie in the tree of systemHost_ and die with it,
        // so the pointers to them are cleared here. panelKey_ goes too, or refreshPanel could take
        // a later panel for one it has built.
        delete systemHost_;
        systemHost_ = nullptr;
        systemView_ = nullptr;
        wholeSystem_ = nullptr;
        systemFade_ = nullptr;
        guard_ = nullptr;
        chip_ = nullptr;
        searchOverStale_ = nullptr;
        panelKey_.clear();
    }
    const QuorvalenTheme& theme = findThemeData(this) ? QuorvalenTheme::of(this) : QuorvalenTheme::darkColors();
    switch (content) {
        case Content::savedConfigurations: {
            auto* margin = new QWidget;
            auto* fill = new QVBoxLayout(margin);
            fill->setContentsMargins(12, 12, 12, 12);
            // Without a controller the inputs carry no onSave: stored files can be looked at,
            // shared and deleted, not made.
            savedAlone_ = new SavedConfigurationsAdjustment(scheduler_, savedConfigurationsOf(nullptr), margin);
            fill->addWidget(savedAlone_);
            savedPanel_ = new BrandAbove(margin, contentHost_);
            savedPanel_->show();
            break;
        }
        case Content::search:
            search_ = new BrandAbove(new ProcessorSearchView(connection_, scheduler_), contentHost_);
            search_->setObjectName("processor_setup_search");
            search_->show();
            break;
        case Content::wait: {
            wait_ = new QWidget(contentHost_);
            wait_->setObjectName("processor_setup_wait");
            auto* centre = new QHBoxLayout(wait_);
            if (MotionSettings::animationsEnabled()) {
                auto* ring = new ProgressRing(scheduler_, 36, wait_);
                ring->setColor(theme.success);
                centre->addWidget(ring, 0, Qt::AlignCenter);
            } else {
                auto* still = new LineIcon(LineIconKind::bluetoothConnected, 36, wait_);
                still->setColor(theme.success);
                centre->addWidget(still, 0, Qt::AlignCenter);
            }
            wait_->show();
            break;
        }
        case Content::system: {
            if (systemHost_) break;
            systemHost_ = new QWidget(contentHost_);
            ProcessorInputRow::Parts parts{scope_.plugins() ? scope_.plugins()->methodChannels : nullptr, std::nullopt,
                                           [&store = scope_.preferences(), url = scope_.backendBaseUrl()] {
                                               return AiBackendSettingsService(store, url).loadActiveSessionId().has_value();
                                           }};
            wholeSystem_ = new WholeSystemSettings(scheduler_, parts);
            auto* emptyState = new FramedTarget(scheduler_, setup_texts::buildTheSystem(this),
                                                [this] { declareSystem(); }, {},
                                                new SystemSign(SystemSign::Mark::add, 56), 120);
            emptyState->setObjectName("processor_setup_declare");
            systemView_ = new SystemView(scheduler_, wholeSystem_, new TolvarBrand, emptyState, systemHost_);
            systemFade_ = new QGraphicsOpacityEffect(systemView_);
            systemFade_->setOpacity(1.0);
            systemFade_->setEnabled(false);
            systemFade_->setObjectName("processor_system_opacity");
            systemView_->setGraphicsEffect(systemFade_);
            // systemFade_ is the context object, so the connection ends with the effect while
            // staleFade_ lives on for the next system view.
            connect(staleFade_.get(), &FrameAnimation::ticked, systemFade_, [this] {
                if (!systemFade_) return;
                const double v = staleFade_->value();
                // Maps 0 to 1 onto kStaleOpacity to 1: at 0.5 the view is halfway between the two,
                // at 1 the effect is switched off.
                systemFade_->setOpacity(kStaleOpacity + (1.0 - kStaleOpacity) * v);
                systemFade_->setEnabled(v < 1.0);
            });
            guard_ = new TouchGuard(systemHost_);
            guard_->hide();
            systemHost_->show();
            systemView_->show();
            break;
        }
    }
}

void ProcessorSetupScreen::refreshSystem() {
    const auto c = state_->device();
    const std::optional<ProcessorSnapshot> s = c ? c->snapshot() : state_->lastSnapshot();
    if (!s || !state_->declaredWays()) return;
    const AppLocalizations& table = AppLocalizations::of(this) ? *AppLocalizations::of(this) : currentL10n();
    // Without a controller the model comes from the last snapshot, and no channel is passed as
    // unverified.
    const SystemViewModel model =
        systemOnProcessor(*state_->declaredWays(), table, *s, c ? c->unverifiedChannels() : QSet<int>{});

    WholeSystemInputs whole;
    whole.device = c;
    whole.snapshot = s;
    whole.name = state_->advertisedName();
    whole.volumeState = state_->volumeState();
    whole.sessionOpen = state_->alignmentSessionOpen().value_or(true);
    whole.onVolume = [this] { adjustWholeSystem(WholeSystem::mainVolume); };
    whole.onSaved = [this] { adjustWholeSystem(WholeSystem::savedConfigurations); };
    wholeSystem_->setInputs(std::move(whole));

    ProcessorSetupScreenState* state = state_.get();
    SystemViewInputs inputs;
    inputs.model = model;
    inputs.onToggleMute = [state](const QString& id) { detach(state->toggleMute(id), kTag); };
    inputs.onTogglePolarity = [state](const QString& id) { detach(state->togglePolarity(id), kTag); };
    inputs.onOpenPanel = [] { ProcessorPuck::openPanel(); };
    inputs.onAdjust = [state](const QString& id, SystemSetting setting) { state->adjust(id, setting); };
    inputs.settingStateOf = [state](const QString& id, SystemSetting setting) {
        return state->settingStateOf({id, setting});
    };
    // Needs a controller and a session known to be closed: an empty optional does not equal false.
    inputs.ambient = c && state_->alignmentSessionOpen() == false;
    systemView_->setInputs(std::move(inputs));
    refreshPanel(model);

    // Stale without a controller, live with one.
    const double target = c ? 1.0 : 0.0;
    // At rest on the target nothing is started, so ordinary rebuilds do not disturb the fade.
    if (staleFade_->value() != target) {
        if (motionFor(this, kSwitch).count() == 0) {
            staleFade_->setValue(target);
            systemFade_->setOpacity(c ? 1.0 : kStaleOpacity);
            systemFade_->setEnabled(!c);
        } else {
            staleFade_->animateTo(target);
        }
    }
    guard_->setVisible(!c || c->isZeroingProcessor());
    const bool awaited = !c && connection_->reconnectTarget().has_value();
    // Made or deleted only when the need changes, so the chip's ring is not restarted by each
    // rebuild.
    if (awaited != (chip_ != nullptr)) {
        delete chip_;
        chip_ = awaited ? new ReconnectChip(scheduler_, systemHost_) : nullptr;
        if (chip_) chip_->show();
    }
    // Without a controller there is either the chip, while a target is awaited, or the search,
    // when there is none; never both.
    const bool searchOver = !c && !connection_->reconnectTarget();
    if (searchOver != (searchOverStale_ != nullptr)) {
        delete searchOverStale_;
        searchOverStale_ = nullptr;
        if (searchOver) {
            searchOverStale_ = new Wash(systemHost_);
            searchOverStale_->setObjectName("processor_setup_search_over_stale");
            auto* fill = new QHBoxLayout(searchOverStale_);
            fill->setContentsMargins(0, 0, 0, 0);
            auto* search = new BrandAbove(new ProcessorSearchView(connection_, scheduler_));
            search->setObjectName("processor_setup_search");
            fill->addWidget(search);
            searchOverStale_->show();
        }
    }
}

void ProcessorSetupScreen::refreshPanel(const SystemViewModel& model) {
    const auto c = state_->device();
    ProcessorSetupScreenState* state = state_.get();
    const auto none = [this] {
        // The key goes with the panel, so opening the same subject later builds a new one.
        panelKey_.clear();
        systemView_->setAdjustment(nullptr);
    };
    if (!c) return none();
    if (state->openWholeSystem() == WholeSystem::savedConfigurations) {
        // Key and type must both fit for the panel to be reused: the key names its subject, the
        // cast shows that such a widget is really there. Reuse keeps a drag or a scroll position
        // alive across rebuilds.
        auto* panel = qobject_cast<SavedConfigurationsAdjustment*>(systemView_->adjustment());
        if (panelKey_ == QLatin1String("saved") && panel) return panel->setInputs(savedConfigurationsOf(c));
        panelKey_ = QStringLiteral("saved");
        systemView_->setAdjustment(new SavedConfigurationsAdjustment(scheduler_, savedConfigurationsOf(c)));
        return;
    }
    if (state->openWholeSystem() == WholeSystem::mainVolume) {
        MainVolumeInputs inputs;
        inputs.controller = c;
        inputs.state = state->volumeState();
        // The write is bound to this controller by c and waits its turn in the state, where landed
        // reports true only for an ok outcome.
        inputs.onWrite = [state, c](std::function<QCoro::Task<WriteOutcome>()> write) {
            state->writeInTurn(c, {QString(), SystemSetting::gain}, [write] { return landed(write); });
        };
        inputs.onClose = [state] { state->closeAdjustment(); };
        auto* panel = qobject_cast<MainVolumeAdjustment*>(systemView_->adjustment());
        if (panelKey_ == QLatin1String("volume") && panel) return panel->setInputs(std::move(inputs));
        panelKey_ = QStringLiteral("volume");
        systemView_->setAdjustment(new MainVolumeAdjustment(scheduler_, std::move(inputs)));
        return;
    }
    if (!state->openWay()) return none();
    const OpenWay open = *state->openWay();
    const auto way = model.cardOf(open.wayId);
    // A way that the model no longer holds takes the panel off the screen, though openWay is still
    // set.
    if (!way) return none();
    if (open.setting == SystemSetting::routing) {
        RoutingAdjustmentInputs inputs;
        inputs.controller = c;
        inputs.via = *way;
        inputs.outputsAgree = open.outputsAgree;
        // Unknown counts as open here too, so routing stays held until the session is known to be
        // closed.
        inputs.held = state->alignmentSessionOpen().value_or(true);
        inputs.state = state->settingStateOf({open.wayId, SystemSetting::routing});
        const QString wayId = open.wayId;
        inputs.onWrite = [state, wayId](std::optional<int> output, PerOutputWrite write) {
            state->writeSetting(wayId, SystemSetting::routing, output, std::move(write));
        };
        inputs.onClose = [state] { state->closeAdjustment(); };
        // With agreeing outputs way w gives routing|w|1; when they part the key ends in 0 and a
        // new panel is built.
        const QString key = QStringLiteral("routing|%1|%2").arg(open.wayId).arg(open.outputsAgree);
        auto* panel = qobject_cast<RoutingAdjustment*>(systemView_->adjustment());
        if (key == panelKey_ && panel) return panel->setInputs(std::move(inputs));
        panelKey_ = key;
        systemView_->setAdjustment(new RoutingAdjustment(scheduler_, std::move(inputs)));
        return;
    }
    // The setting is in the key, so choosing another tab replaces the whole panel; new values for
    // the same setting only feed it.
    const QString key = QStringLiteral("way|%1|%2|%3").arg(open.wayId).arg(int(open.setting)).arg(open.outputsAgree);
    ProcessorAdjustmentInputs inputs;
    inputs.controller = c;
    inputs.via = *way;
    inputs.setting = open.setting;
    inputs.outputsAgree = open.outputsAgree;
    inputs.state = state->settingStateOf({open.wayId, open.setting});
    const QString wayId = open.wayId;
    const SystemSetting setting = open.setting;
    inputs.onWrite = [state, wayId, setting](std::optional<int> output, PerOutputWrite write) {
        state->writeSetting(wayId, setting, output, std::move(write));
    };
    inputs.onSetting = [state, wayId](SystemSetting chosen) { state->adjust(wayId, chosen); };
    inputs.onClose = [state] { state->closeAdjustment(); };
    auto* panel = qobject_cast<ProcessorAdjustment*>(systemView_->adjustment());
    if (key == panelKey_ && panel) {
        panel->setInputs(std::move(inputs));
        return;
    }
    panelKey_ = key;
    systemView_->setAdjustment(new ProcessorAdjustment(scheduler_, std::move(inputs)));
}

void ProcessorSetupScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool portrait = height() > width();
    // rebuild is needed only when the axis or the 600 limit is crossed; the geometry follows every
    // resize. Before the first show rebuild returns at once, so arrange still has to be called.
    if ((rail_->inputs().axis == Qt::Horizontal) != portrait || rail_->inputs().wide != (std::min(width(), height()) >= 600))
        rebuild();
    arrange();
}

void ProcessorSetupScreen::arrange() {
    const bool portrait = height() > width();
    const int thick = rail_->thickness();
    QRect content;
    if (portrait) {
        rail_->setGeometry(0, 0, width(), thick);
        content = QRect(0, thick, width(), height() - thick);
    } else {
        rail_->setGeometry(0, 0, thick, height());
        content = QRect(thick, 0, width() - thick, height());
    }
    // The content starts lower and rises into place: at value 0 and a height of 800 it sits 20 px
    // down, at 1 it sits at 0.
    const double slide = (1.0 - easeOutCubic(switching_->value())) * 0.025 * content.height();
    contentHost_->setGeometry(content.translated(0, int(slide)));
    const int w = content.width();
    int top = 0;
    if (meter_) {
        const int mh = meter_->heightForWidth(w);
        meter_->setGeometry(0, 0, w, mh);
        // The meter's height depends on its width, and the body starts right below it: a meter of
        // 40 px on 800 leaves 760.
        top = mh;
    }
    const QRect body(0, top, w, content.height() - top);
    for (QWidget* part : {static_cast<QWidget*>(search_), wait_, systemHost_, savedPanel_})
        if (part) part->setGeometry(body);
    if (systemHost_) {
        // The same condition as for the chip in refreshSystem: the 56 px leave it a strip of its
        // own above the system.
        const bool inset = !state_->device() && connection_->reconnectTarget().has_value();
        const QRect inner(0, 0, body.width(), body.height());
        systemView_->setGeometry(inner.adjusted(0, inset ? 56 : 0, 0, 0));
        guard_->setGeometry(inner);
        // Each raise puts a widget on top, so the order counts: guard over the view, then chip,
        // then search. The search must end above the guard, which would otherwise take its
        // presses.
        guard_->raise();
        if (chip_) {
            chip_->adjustSize();
            chip_->move((inner.width() - chip_->width()) / 2, 8);
            chip_->raise();
        }
        if (searchOverStale_) {
            searchOverStale_->setGeometry(inner);
            searchOverStale_->raise();
        }
    }
}

}  // namespace quorvalen
