/*
 * Shows whatever step a DeviceControlController is in, from scanning to a connected processor's
 * settings. The controller is either borrowed from the app-wide connection or created here; one
 * created here starts scanning in the constructor and is disposed with the screen. Its changed
 * signal leads to rebuild(), which replaces the body when bodyKey() differs and, once ready, lets
 * refreshConnected() swap the inner content by a second key. A tapped card goes through
 * chooseProcessor() to the password dialog, authorisation and connect, after which the
 * controller's next changes pick the view.
 */
#include "screens/device_control/screen/device_control_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/async/detach.h"
#include "navigation/navigator.h"
#include "providers/app_scope.h"
#include "services/ai_backend_settings_service.h"
#include "services/auth_provider.h"
#include "services/http_ai_alignment_api_client.h"
#include "services/outcome_outbox.h"
#include "platform/plugin_registry.h"
#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/screen/device_control_frame.h"
#include "screens/device_control/search/device_card.h"
#include "screens/device_control/search/processor_password_dialog.h"
#include "screens/device_control/search/processor_search_texts.h"
#include "screens/device_control/search/scan_view.h"
#include "screens/device_control/search/search_stopped_card.h"
#include "screens/device_control/search/search_styles.h"
#include "screens/device_control/services/ble_processor_link.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/device_control/services/processor_password_store.h"
#include "screens/device_control/services/silence_watched_link.h"
#include "screens/device_control/state/auto_apply_controller.h"
#include "screens/device_control/widgets/auto_sub_screen.h"
#include "screens/device_control/widgets/crossover_sub_screen.h"
#include "screens/device_control/widgets/delay_sub_screen.h"
#include "screens/device_control/widgets/gain_sub_screen.h"
#include "screens/device_control/widgets/overview_sub_screen.h"
#include "screens/device_control/widgets/phase_sub_screen.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/branded_background_shell.h"
#include "widgets/line_icon.h"
#include "widgets/plain_text_label.h"
#include "widgets/slide_in_effect.h"

namespace quorvalen {

namespace texts = processor_search_texts;

namespace {

constexpr Millis kMessageShownFor{4000};
// One past the last tab index, so the automatic mode's content key cannot equal a tab's.
constexpr int kAutomaticContent = DeviceControlScreen::kTabCount;

// Looked up by tab index beside texts::tabLabel(), and makeContent() picks the sub-screen by the
// same index, so the three orders must agree. A new tab needs an entry here, or tabEntries() reads
// past the end.
const LineIconKind kTabIcons[] = {LineIconKind::dashboard, LineIconKind::speaker, LineIconKind::equalizer,
                                  LineIconKind::clock, LineIconKind::swapVertical};

QList<TabEntry> tabEntries(const QWidget* w) {
    QList<TabEntry> tabs;
    for (int i = 0; i < DeviceControlScreen::kTabCount; ++i) tabs << TabEntry{texts::tabLabel(w, i), kTabIcons[i]};
    return tabs;
}

// The outbox of the automatic mode's outcomes: delivered through the alignment service at its
// configured address, with the signed-in account's token, both read at each delivery.
std::shared_ptr<OutcomeOutbox> outcomeOutboxFor(AppScope& scope) {
    AppScope* app = &scope;
    // An aliasing pointer with an empty owner: it refers to the scope's preferences without ever
    // deleting them. The outbox and the lambda below therefore rely on the scope outliving them.
    std::shared_ptr<PreferenceStore> preferences(std::shared_ptr<void>(), &scope.preferences());
    return std::make_shared<OutcomeOutbox>(preferences, [app]() -> QCoro::Task<std::shared_ptr<AiAlignmentApiClient>> {
        const QString baseUrl = AiBackendSettingsService(app->preferences(), app->backendBaseUrl()).loadBaseUrl();
        IdTokenSource tokens = [app](bool forceRefresh) { return app->account().getIdToken(forceRefresh); };
        co_return std::make_shared<HttpAiAlignmentApiClient>(baseUrl, std::move(tokens), app->scheduler());
    });
}

}  // namespace

void DeviceControlScreenState::setController(std::shared_ptr<DeviceControlController> controller) {
    if (controller_) throw std::logic_error("device_control: the screen's controller is set once");
    controller_ = std::move(controller);
}

std::shared_ptr<SilenceWatchedLink> DeviceControlScreen::newLink(AppScope& scope) {
    auto central = scope.plugins() ? scope.plugins()->bleCentral : nullptr;
    return SilenceWatchedLink::create(BleProcessorLink::create(central, scope.scheduler()), scope.scheduler());
}

DeviceControlScreen::DeviceControlScreen(AppScope& scope, Navigator& navigator, QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      navigator_(navigator),
      scheduler_(scope.scheduler()),
      connection_(ProcessorConnection::instance()),
      resync_(new QToolButton),
      message_(new QLabel(this)) {
    setObjectName("device_control_screen");
    // A connection without a controller is treated like none, and the screen then searches for
    // itself.
    if (connection_ && connection_->controller()) {
        state_.setController(connection_->controller());
        state_.followsConnection = true;
    } else {
        state_.setController(DeviceControlController::create(
            newLink(scope), scheduler_, std::make_shared<PrefsPasswordStore>(scope.preferences())));
    }

    automatic_ = AutoApplyController::create(state_.controller(), scope.preferences(), outcomeOutboxFor(scope));

    resync_->setObjectName("dc_resync");
    resync_->setAutoRaise(true);
    resync_->setCursor(Qt::PointingHandCursor);
    resync_->setIconSize(QSize(22, 22));
    connect(resync_, &QToolButton::clicked, this, [this] {
        // The controller is passed as an argument because a coroutine's frame copies its
        // parameters but not the closure; a capture would dangle after a suspension. The copy also
        // keeps the controller alive until the reading ends, even if the screen goes.
        detach([](std::shared_ptr<DeviceControlController> controller) -> QCoro::Task<void> {
            auto reading = controller->sync(false);
            co_await std::move(reading);
        }(state_.controller()),
               "device_control");
    });
    auto* body = new QWidget;
    body->setObjectName("dc_body");
    bodyLayout_ = new QVBoxLayout(body);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    BrandedBackgroundShell::Options options;
    options.title = texts::controlTitle(this);
    options.actions = {resync_};
    options.body = body;
    shell_ = new BrandedBackgroundShell(options, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(shell_);

    message_->setObjectName("dc_message");
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->hide();

    // Connected before the scan starts, and with the shell already built, so a change reported
    // from inside startScan() can rebuild at once.
    controllerWatch_ = connect(state_.controller().get(), &DeviceControlController::changed, this,
                               &DeviceControlScreen::onNotified);
    if (!state_.followsConnection) state_.controller()->startScan();
    retranslate();
    rebuild();
}

DeviceControlScreen::~DeviceControlScreen() {
    // The signals are cut before the controller is disposed, so a change it reports while closing
    // cannot reach a screen that is half destroyed. A borrowed controller is left as it is, since
    // it belongs to the connection.
    automatic_->dispose();
    QObject::disconnect(controllerWatch_);
    QObject::disconnect(connectionWatch_);
    if (!state_.followsConnection) state_.controller()->dispose();
}

void DeviceControlScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show does the work; changeEvent() ignores events until then and takes over
    // afterwards.
    if (started_) return;
    started_ = true;
    dependenciesChanged();
}

void DeviceControlScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    const QEvent::Type type = event->type();
    if (started_ && (type == QEvent::LanguageChange || type == QEvent::PaletteChange || type == QEvent::ParentChange))
        dependenciesChanged();
}

void DeviceControlScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeMessage();
}

void DeviceControlScreen::dependenciesChanged() {
    retranslate();
    if (!state_.followsConnection || !connection_) return;
    // Removed first, so the connection holds one listener however often this runs.
    QObject::disconnect(connectionWatch_);
    connectionWatch_ = connect(connection_.get(), &ProcessorConnection::changed, this, &DeviceControlScreen::onNotified);
}

void DeviceControlScreen::retranslate() {
    shell_->setTitle(texts::controlTitle(this));
    resync_->setToolTip(texts::reread(this));
    if (hasTheme(this)) resync_->setIcon(lineIcon(LineIconKind::restart, QuorvalenTheme::of(this).appBarForeground, 22));
    if (tabBar_) {
        QStringList labels;
        for (int i = 0; i < kTabCount; ++i) labels << texts::tabLabel(this, i);
        tabBar_->setLabels(labels);
    }
    if (hasTheme(this)) {
        const QuorvalenTheme& colors = QuorvalenTheme::of(this);
        message_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; "
                                               "padding: 12px 18px; font-size: 14px; font-weight: 600; }")
                                    .arg(colors.alwaysWhite.name(), colors.alert.name()));
    }
}

void DeviceControlScreen::onNotified() {
    // A connection whose controller is now null or another one has dropped ours. When nothing can
    // be popped, the screen stays and goes on showing the old controller.
    if (state_.followsConnection && connection_ && connection_->controller() != state_.controller() &&
        navigator_.canPop()) {
        leave();
        return;
    }
    rebuild();
}

// Finds its route by content, because the screen may sit inside a wrapper widget. If another route
// lies on top, only this one is removed, as pop() would close the wrong page. If no route holds
// the screen, nothing happens and a later notification tries again.
void DeviceControlScreen::leave() {
    if (leaving_) return;
    for (Route* route : navigator_.routes()) {
        QWidget* content = route->content();
        if (!content || (content != this && !content->isAncestorOf(this))) continue;
        // Set before the pop, so a notification that arrives during it cannot pop a second route.
        leaving_ = true;
        if (navigator_.currentRoute() == route) navigator_.pop();
        else navigator_.removeRoute(route);
        return;
    }
}

// Lists what decides whether the body is replaced: the step, plus the found list while scanning,
// or the text and failure kind on an error. If the error step had the number 5, the text "Timeout"
// without a scan failure would give "5/Timeout/-1". In the ready step the key is the step alone,
// so further notifications do not replace the connected view.
QString DeviceControlScreen::bodyKey() const {
    const DeviceControlController& c = *state_.controller();
    QString key = QString::number(int(c.step()));
    if (c.step() == DeviceControlStep::scanning) key += scanListKey(c.found());
    if (c.step() == DeviceControlStep::error)
        key += QLatin1Char('/') + c.errorText().value_or(QString()) + QLatin1Char('/') +
               QString::number(c.scanFailure() ? int(*c.scanFailure()) : -1);
    return key;
}

void DeviceControlScreen::rebuild() {
    const DeviceControlStep step = state_.controller()->step();
    resync_->setVisible(step == DeviceControlStep::ready);
    const QString key = bodyKey();
    if (!current_ || key != shownKey_) {
        shownKey_ = key;
        if (current_) {
            bodyLayout_->removeWidget(current_);
            current_->hide();
            // The call may come from a button inside this very body, such as a retry, so the
            // widget must outlive its own click handler. It is hidden because it exists until the
            // event loop deletes it.
            current_->deleteLater();
        }
        // The old content may still exist, awaiting deletion. Without this reset, a return to
        // ready on the same tab could match the old key and leave the new view's holder empty.
        contentKey_ = -1;
        current_ = makeBody();
        bodyLayout_->addWidget(current_);
    }
    if (step == DeviceControlStep::ready) refreshConnected();
    emit rebuilt();
}

QWidget* DeviceControlScreen::makeBody() {
    const std::shared_ptr<DeviceControlController>& c = state_.controller();
    QWidget* body = bodyLayout_->parentWidget();
    switch (c->step()) {
        case DeviceControlStep::scanning:
            return makeScanColumn();
        case DeviceControlStep::nothingFound:
            return new NothingFoundView([c] { c->startScan(); }, body);
        case DeviceControlStep::connecting:
            return new Busy(texts::connecting(this), scheduler_, body);
        case DeviceControlStep::syncing:
            return new Busy(texts::readingProcessor(this), scheduler_, body);
        case DeviceControlStep::ready:
            return makeConnectedView();
        case DeviceControlStep::error:
            return new DeviceControlErrorView(searchFailureSign(c->scanFailure()), c->errorText().value_or(QString()),
                                              [c] { c->startScan(); }, body);
    }
    return new QWidget(body);
}

QWidget* DeviceControlScreen::makeScanColumn() {
    auto* scroll = new QScrollArea(bodyLayout_->parentWidget());
    QVBoxLayout* column = addScrollingColumn(scroll, QStringLiteral("dc_scan_scroll"));
    QWidget* content = scroll->widget();
    QPointer<DeviceControlScreen> self(this);
    const QList<DiscoveredProcessor>& found = state_.controller()->found();
    auto* scan = new ScanView(
        found, [self](const DiscoveredProcessor& p) { if (self) self->chooseProcessor(p); }, {}, scheduler_,
        cardsShown_, content);
    // Added after the ScanView is built, so its constructor gets the set without the new finds:
    // with A shown earlier and A and B found, it is given {A}, and the set then becomes {A, B}.
    for (const DiscoveredProcessor& p : found) cardsShown_.insert(p.remoteId);
    addCentred(column, scan);
    column->addStretch(1);
    return scroll;
}

// Builds only the frame and leaves the holder empty; rebuild() calls refreshConnected() right
// after, which fills it. A missing profile gives an empty name and 0 channels.
QWidget* DeviceControlScreen::makeConnectedView() {
    auto* view = new QWidget(bodyLayout_->parentWidget());
    view->setObjectName("dc_connected_view");
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 10, 16, 0);
    column->setSpacing(12);
    const ProcessorProfile* profile = state_.controller()->profile();
    header_ = new ConnectedHeader(profile ? profile->modelName : QString(), profile ? profile->channels : 0, view);
    column->addWidget(header_, 0, Qt::AlignHCenter);
    QPointer<DeviceControlScreen> self(this);
    modeSwitch_ = new ModeSwitch(
        state_.automatic,
        [self](bool automatic) {
            if (!self) return;
            // The ready key does not change with the mode, so this rebuild() keeps the frame, and
            // the tapped chip with it, and only swaps the content.
            self->state_.automatic = automatic;
            self->rebuild();
        },
        scheduler_, view);
    modeSwitch_->setMaximumWidth(420);
    column->addWidget(modeSwitch_, 0, Qt::AlignHCenter);
    modeSwitch_->setMinimumWidth(300);
    tabBar_ = new TabBar(
        tabEntries(this), state_.selectedTab,
        [self](int tab) {
            if (!self) return;
            self->state_.selectedTab = tab;
            self->rebuild();
        },
        scheduler_, view);
    column->addWidget(tabBar_);
    auto* holder = new QWidget(view);
    holder->setObjectName("dc_content");
    contentLayout_ = new QVBoxLayout(holder);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder, 1);
    return view;
}

void DeviceControlScreen::refreshConnected() {
    if (!header_ || !contentLayout_) return;
    const ProcessorProfile* profile = state_.controller()->profile();
    header_->setProcessor(profile ? profile->modelName : QString(), profile ? profile->channels : 0);
    modeSwitch_->setAutomatic(state_.automatic);
    tabBar_->setVisible(!state_.automatic);
    tabBar_->setSelected(state_.selectedTab);
    const int key = state_.automatic ? kAutomaticContent : state_.selectedTab;
    // Notifications in the ready step pass here too, so an unchanged key must keep the sub-screen;
    // building it anew would drop its widgets and replay the slide. Going from tab 2 to automatic
    // and back gives the keys 2, 5, 2, as selectedTab is kept.
    if (content_ && key == contentKey_) return;
    contentKey_ = key;
    if (content_) {
        contentLayout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = makeContent();
    contentLayout_->addWidget(content_);
    slideIn(content_, scheduler_, Millis(240), SlideDistance{0, 0.03});
}

QWidget* DeviceControlScreen::makeContent() {
    QWidget* holder = contentLayout_->parentWidget();
    const std::shared_ptr<DeviceControlController>& c = state_.controller();
    // The sub-screen is deleted on a switch to Manual, but the AutoApplyController it is given
    // belongs to the screen and is handed to the next one.
    if (state_.automatic) return new AutoSubScreen(automatic_, scheduler_, holder);
    QWidget* tab = nullptr;
    switch (state_.selectedTab) {
        case 0: tab = new OverviewSubScreen(c, scheduler_, holder); break;
        case 1: tab = new GainSubScreen(c, scheduler_, holder); break;
        case 2: tab = new CrossoverSubScreen(c, scheduler_, holder); break;
        case 3: tab = new DelaySubScreen(c, scheduler_, holder); break;
        default: tab = new PhaseSubScreen(c, scheduler_, holder); break;
    }
    return tab;
}

void DeviceControlScreen::chooseProcessor(const DiscoveredProcessor& processor) {
    if (choosing_) return;
    if (!isControllableProcessor(processor)) {
        showMessage(texts::onlyLumetraAndSarvik(this));
        return;
    }
    choosing_ = true;
    detach(
        [](QPointer<DeviceControlScreen> self, std::shared_ptr<DeviceControlController> controller,
           DiscoveredProcessor processor) -> QCoro::Task<void> {
            // Clears the flag on each way out, including early returns and exceptions; a path that
            // missed it would block further choices.
            struct Clear {
                QPointer<DeviceControlScreen> screen;
                ~Clear() {
                    if (screen) screen->choosing_ = false;
                }
            } clear{self};
            auto asking = controller->isEnrolled(processor);
            const bool enrolled = co_await std::move(asking);
            // The screen can be destroyed during a wait, so self is tested after each one before
            // it is used.
            if (!self) co_return;
            auto dialog = ProcessorPasswordDialog::show(self, processorModelName(processor), !enrolled);
            const std::optional<QString> typed = co_await std::move(dialog);
            if (!typed || !self) co_return;
            auto checking = controller->authorize(processor, *typed);
            const bool accepted = co_await std::move(checking);
            if (!self) co_return;
            if (!accepted) {
                self->showMessage(texts::wrongPassword(self));
                co_return;
            }
            // Runs detached, so the choice ends here without waiting for the connection.
            detach(controller->connect(processor), "device_control");
        }(QPointer<DeviceControlScreen>(this), state_.controller(), processor),
        "device_control");
}

void DeviceControlScreen::showMessage(const QString& text) {
    message_->setText(text);
    retranslate();
    message_->show();
    // The label was created before the shell, its sibling, which would otherwise lie above it.
    message_->raise();
    placeMessage();
    // Drops the earlier timer, which would cut the new message short: with messages at 0 and 3
    // seconds it would hide the second at 4 instead of 7.
    messageTimer_.cancel();
    QPointer<QLabel> message(message_);
    messageTimer_ = scheduler_.singleShot(kMessageShownFor, [message] {
        if (message) message->hide();
    });
}

void DeviceControlScreen::placeMessage() {
    // Leaves 16 px at each side, up to a width of 560 and down to 120. A 400 px screen gives 368,
    // a 1000 px one gives 560 and a 130 px one gives 120 instead of 98. The width is fixed first
    // because the wrapped text's height depends on it.
    const int w = std::min(width() - 32, 560);
    message_->setFixedWidth(std::max(w, 120));
    const int h = message_->heightForWidth(message_->width());
    message_->setGeometry((width() - message_->width()) / 2, height() - h - 24, message_->width(), h);
}

}  // namespace quorvalen
