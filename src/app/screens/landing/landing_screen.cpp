/*
 * Builds the measurement lab's widget tree and keeps it in step with one LandingScreenState. User
 * input goes from widget callbacks to the action functions, which work on the state; the state's
 * three signals come back to the rebuild slots, which push fresh inputs into the widgets. A
 * stateChanged refreshes the whole screen, while the chart and level ticks refresh just their own
 * part. Asynchronous actions go to detach under a label, so no callback waits for them. The
 * constructor creates the widgets before it connects those signals, and the destructor unmounts
 * and disposes the state before the base class deletes the children.
 */
#include "screens/landing/landing_screen.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "screens/landing/dialogs/help_modal.h"
#include "screens/landing/delay_actions.h"
#include "screens/landing/landing_actions.h"
#include "screens/landing/snapshot_actions.h"
#include "screens/landing/landing_screen_state.h"
#include "screens/landing/widgets/analysis_app_bar_controls.h"
#include "screens/landing/widgets/landing_chart_region.h"
#include "screens/landing/widgets/landing_content.h"
#include "screens/landing/widgets/landing_charts_row.h"
#include "screens/landing/widgets/delay_controls_sidebar.h"
#include "screens/landing/widgets/delay_section.h"
#include "screens/landing/widgets/saved_snapshots_sidebar.h"
#include "screens/landing/widgets/landing_keyboard_shortcuts.h"
#include "screens/landing/widgets/levels_section.h"
#include "services/audio_device_provider.h"
#include "services/auth_provider.h"
#include "services/keep_screen_awake.h"
#include "theme/app_theme.h"
#include "utils/chart_layout.h"
#include "utils/landing_texts.h"
#include "widgets/branded_background_shell.h"
#include "widgets/line_icon.h"
#include "platform/audio_recorder.h"

namespace quorvalen {

namespace {

// Collects what the state and its nested controller need from the app scope. The plugin registry
// may be absent, in which case the recorder, player and file selector entries stay null instead of
// failing here.
LandingScreenState::Dependencies dependenciesFrom(AppScope& scope) {
    LandingScreenState::Dependencies deps;
    deps.scheduler = &scope.scheduler();
    deps.preferences = &scope.preferences();
    deps.devices = scope.audioDevices();
    deps.documentsDirectory = scope.directories().documents;
    // The factory itself is optional; without it keepAwake stays unset, which is why the
    // destructor tests it before use.
    if (scope.services().makeKeepScreenAwake) deps.keepAwake = scope.services().makeKeepScreenAwake();
    deps.controller.scheduler = &scope.scheduler();
    deps.controller.preferences = &scope.preferences();
    std::shared_ptr<platform::AudioRecorderFactory> recorders = scope.plugins() ? scope.plugins()->audioRecorder : nullptr;
    // Captures the shared pointer by value, so the factory lives as long as this callback does.
    // Without a recorder plugin each call yields null, and the caller has to cope with that.
    deps.controller.recorders = [recorders]() -> std::unique_ptr<platform::AudioRecorder> {
        return recorders ? recorders->createRecorder() : nullptr;
    };
    // Holds the scope by reference, so the scope must outlive the state and the controller that
    // keep this loader.
    deps.controller.referenceAsset = [&scope](const QString& key) { return scope.assets().load(key); };
    deps.controller.players = scope.plugins() ? scope.plugins()->audioPlayer : nullptr;
    deps.fileSelector = scope.plugins() ? scope.plugins()->fileSelector : nullptr;
    return deps;
}

}  // namespace

LandingScreen::LandingScreen(AppScope& scope, Navigator& navigator, QWidget* parent)
    : QWidget(parent), scope_(scope), navigator_(navigator) {
    setObjectName("landing_screen");
    state_ = new LandingScreenState(dependenciesFrom(scope), this);
    LandingScreenState& s = *state_;
    // Mounting comes before any action can run: safeSetState emits stateChanged only while a
    // widget is mounted.
    s.setMounted(this);

    levels_ = new LevelsSection(scope.scheduler());
    controls_ = new AnalysisAppBarControls(
        scope.scheduler(), levels_, [this] { detach(AnalysisActions::toggleStartStopUnified(*state_), "landing_analysis"); },
        [this] { detach(GeneratorActions::toggleGenerator(*state_), "landing_generator"); },
        [this] { showHelpModal(this); });

    settings_ = new QToolButton;
    settings_->setObjectName("landing_settings_button");
    settings_->setToolTip(LandingTexts::settingsTooltip());
    settings_->setAutoRaise(true);
    connect(settings_, &QToolButton::clicked, this,
            [this] { detach(SettingsActions::openRealtimeTuningDialog(*state_), "landing_settings"); });

    hideToolbar_ = new QToolButton;
    hideToolbar_->setObjectName("landing_hide_toolbar");
    hideToolbar_->setToolTip(LandingTexts::hideToolbarTooltip());
    hideToolbar_->setAutoRaise(true);
    connect(hideToolbar_, &QToolButton::clicked, this, [this] { state_->safeSetState([this] { state_->isToolbarVisible = false; }); });

    content_ = new QWidget;
    content_->setObjectName("landing_content");
    auto* column = new QVBoxLayout(content_);
    LandingChartRegionActions actions;
    actions.axis.onDoubleTap = [this] { SettingsActions::onAxisDoubleTapReset(*state_); };
    actions.axis.onMaxDrag = [this](double dy, double h) { SettingsActions::onAxisMaxDrag(*state_, dy, h); };
    actions.axis.onMinDrag = [this](double dy, double h) { SettingsActions::onAxisMinDrag(*state_, dy, h); };
    actions.axis.onPanEnd = [this] { SettingsActions::onAxisPanEnd(*state_); };
    actions.onToggleMagnitude = [this] { state_->safeSetState([this] { state_->showMagnitude = !state_->showMagnitude; }); state_->notifyChartRegionRebuild(); };
    actions.onToggleCoherence = [this] { state_->safeSetState([this] { state_->showCoherenceOverlay = !state_->showCoherenceOverlay; }); state_->notifyChartRegionRebuild(); };
    actions.onTogglePhase = [this] { state_->safeSetState([this] { state_->showPhase = !state_->showPhase; }); state_->notifyChartRegionRebuild(); };
    chartRegion_ = new LandingChartRegion(scope.scheduler(), s.overlayTracker(), s.blankingTracker(), s.cursorController(),
                                          std::move(actions));
    chartRegion_->setObjectName("landing_chart_region");
    DelaySection::Actions delayActions;
    delayActions.onMeasure = [this] { detach(DelayActions::measureDelayFromStreaming(*state_), "landing_delay"); };
    delayActions.onApplyManualDelayMs = [this](double ms) { DelayActions::applyManualDelayMs(*state_, ms); };
    delayActions.onResetDelay = [this] { DelayActions::resetAppliedDelay(*state_); };
    delaySection_ = new DelaySection(scope.scheduler(), std::move(delayActions));
    delaySidebar_ = new DelayControlsSidebar(scope.scheduler(), delaySection_);
    // A new scale changes only what the delay section is given, so that section alone is
    // refreshed, not the whole row.
    connect(delaySidebar_, &DelayControlsSidebar::contentScaleChanged, this, &LandingScreen::rebuildDelaySection);
    SavedSnapshotsSidebar::Actions saved;
    saved.onToggle = [this] { SnapshotActions::toggleSavedSnapshotsSidebar(*state_); };
    saved.onAddSnapshot = [this] { SnapshotActions::addSnapshot(*state_); };
    saved.onSaveToFile = [this] { detach(SnapshotActions::exportSnapshotsToFile(*state_), "landing_snapshots"); };
    saved.onLoadFromFile = [this] { detach(SnapshotActions::importSnapshotsFromFile(*state_), "landing_snapshots"); };
    saved.onToggleVisibility = [this](int i) { SnapshotActions::toggleSnapshotVisibility(*state_, i); };
    saved.onRename = [this](int i) { detach(SnapshotActions::renameSnapshotAt(*state_, i), "landing_snapshots"); };
    saved.onEditColor = [this](int i) { detach(SnapshotActions::editSnapshotColorAt(*state_, i), "landing_snapshots"); };
    saved.onDelete = [this](int i) { SnapshotActions::deleteSnapshotAt(*state_, i); };
    savedSidebar_ = new SavedSnapshotsSidebar(scope.scheduler(), std::move(saved));
    chartsRow_ = new LandingChartsRow(savedSidebar_, chartRegion_, delaySidebar_);
    landingContent_ = new LandingContent(chartsRow_);
    column->addWidget(landingContent_, 1);

    BrandedBackgroundShell::Options options;
    options.titleContent = controls_;
    options.actions = {settings_, hideToolbar_};
    options.body = content_;
    shell_ = new BrandedBackgroundShell(std::move(options));
    LandingKeyboardShortcuts::Actions keys;
    keys.onTakeSnapshot = [this] { SnapshotActions::addSnapshot(*state_); };
    keys.onMeasureDelay = [this] { detach(DelayActions::measureDelayFromStreaming(*state_), "landing_delay"); };
    // Keeps the shortcuts to the time when this screen is the top route, so a key pressed over
    // another page does not act here. With no current route at all the screen counts as current.
    keys.isCurrentRoute = [this] {
        const Route* current = navigator_.currentRoute();
        return !current || current->content() == this;
    };
    shortcuts_ = new LandingKeyboardShortcuts(shell_, std::move(keys), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shortcuts_);

    // Connected only now because the rebuild slots dereference the widgets made above; a signal
    // arriving earlier would reach uninitialised pointers.
    connect(state_, &LandingScreenState::stateChanged, this, &LandingScreen::rebuild);
    connect(state_, &LandingScreenState::chartRegionTickChanged, this, &LandingScreen::rebuildChartRegion);
    connect(state_, &LandingScreenState::levelsRegionTickChanged, this, &LandingScreen::rebuildLevels);

    // A zero timer runs the guard from the event loop, once the constructor has returned, so the
    // navigator is not asked to replace a screen still being built. With this as context, the call
    // is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, &LandingScreen::signInGuard);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState qtState) {
            LifecycleActions::handleLifecycleChange(*state_, appLifecycleStateFor(qtState));
        });
    // Both loads start after the signal connections, so changes they make through safeSetState
    // reach the rebuild slots.
    detach(SettingsActions::loadLandingSettings(s), "landing_settings");
    detach(GeneratorActions::loadGeneratorVolume(s), "landing_generator");
    LandingActions::attachStreams(s);
    QTimer::singleShot(0, this, &LandingScreen::attachDeviceProvider);
}

LandingScreen::~LandingScreen() {
    LandingScreenState& s = *state_;
    // Leaving while the analysis runs gives the display back.
    if (s.isAnalyzing && s.keepAwake()) detach(s.keepAwake()->disable(), "landing_keep_awake");
    // The state is a child object, so the base class deletes it only after this body has ended.
    // Unmounting stops stateChanged and disposing stops the ticks, so neither can call a slot of a
    // screen already half destroyed. The display request above comes first, while the state is
    // still in full use.
    s.setMounted(nullptr);
    s.dispose();
}

// Does nothing while the cloud is not ready or when a user is signed in. Otherwise it moves to the
// login page with a predicate that accepts no route, so none of the earlier ones is kept to go
// back to.
void LandingScreen::signInGuard() {
    if (!scope_.cloudReady() || scope_.account().currentUser()) return;
    navigator_.pushNamedAndRemoveUntil(QStringLiteral("/login"), [](const Route&) { return false; });
}

void LandingScreen::attachDeviceProvider() {
    AudioDeviceProvider* provider = state_->devices();
    if (!provider) return;
    // The provider comes from outside and may notify after this state is gone; the guarded pointer
    // then reads null and the listener does nothing.
    QPointer<LandingScreenState> state(state_);
    state_->controller().setDeviceProvider(provider, [state] {
        if (state) LandingActions::updateRouting(*state);
    });
    // The listener runs on changes only, so the routing that already holds at this moment has to
    // be applied once by hand.
    LandingActions::updateRouting(*state_);
}

// In the order left, top, right, bottom this gives 4, 20, 4, 4 with the toolbar and 0, 30, 0, 0
// without it.
QMargins LandingScreen::contentPadding(bool toolbarVisible) {
    const int side = toolbarVisible ? 4 : 0;
    return {side, toolbarVisible ? 20 : 30, side, side};
}

// Either limit is enough: content 1100 wide on a screen whose shorter side is 600 is compact,
// while 601 and 601 is not.
bool LandingScreen::isCompact(double contentWidth, double shortestSide) {
    return contentWidth <= 600 || shortestSide <= 600;
}

// The row's compact arrangement and sidebar widths follow the width, and the chart heights follow
// the height, so both are worked out again. Levels do not depend on the size.
void LandingScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuildChartsRow();
    rebuildChartRegion();
}

void LandingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rebuild();
}

// Full refresh from the state, run on stateChanged and whenever the screen is shown. It tolerates
// a missing theme by leaving the icons as they are.
void LandingScreen::rebuild() {
    const LandingScreenState& s = *state_;
    if (const AppThemeData* theme = findThemeData(this)) {
        hideToolbar_->setIcon(lineIcon(LineIconKind::arrowUp, theme->iconButtonForeground, 22));
        settings_->setIcon(lineIcon(LineIconKind::gear, theme->iconButtonForeground, 22));
    }
    shell_->setShowAppBar(s.isToolbarVisible);
    // The restore callback exists only while the bar is hidden; setting it to null takes it away
    // again once the bar is back.
    if (s.isToolbarVisible)
        shell_->setOnRestoreAppBar(nullptr);
    else
        shell_->setOnRestoreAppBar([this] { state_->safeSetState([this] { state_->isToolbarVisible = true; }); });
    content_->layout()->setContentsMargins(contentPadding(s.isToolbarVisible));
    controls_->setInputs({s.isAnalyzing, s.isGeneratorOn, s.isAnalysisTransitioning, s.isGeneratorTransitioning});
    rebuildChartsRow();
    rebuildLevels();
    rebuildChartRegion();
}

// Derives the heights from the window height less the toolbar allowance, then scales them by the
// user's height fraction. It also runs alone on chart ticks, so it must not rely on the rest of
// rebuild having run just before.
void LandingScreen::rebuildChartRegion() {
    const LandingScreenState& s = *state_;
    const double allowance =
        s.isToolbarVisible ? chart_layout::kToolbarAllowanceShown : chart_layout::kToolbarAllowanceHidden;
    const double viewport = computeLandingChartViewportHeight(allowance, 0, 0, height());
    LandingChartRegionInputs inputs;
    inputs.state = s.chartState();
    inputs.analysisMode = s.analysisMode;
    inputs.showUnifiedChart = s.showUnifiedChart;
    inputs.hideMagnitudeLowCoherence = s.hideMagnitudeLowCoherence;
    inputs.unifiedHeight = resolveUnifiedChartHeight(s.chartHeightFraction, viewport);
    inputs.dualHeights = resolveDualChartHeights(s.chartHeightFraction, viewport);
    // Only modes that compare against a reference can lack one, so rtaSimple never shows the
    // notice, nor does a stopped analysis.
    if (s.isAnalyzing && s.analysisMode != LandingAnalysisMode::rtaSimple && !s.referenceReady)
        inputs.notice = LandingTexts::chartReferenceNotReady();
    chartRegion_->rebuild(std::move(inputs));
    // Uses the same viewport as the charts, so the row's fixed height and the charts inside it
    // change together.
    chartsRow_->setFixedHeight(LandingChartsRow::heightFor(viewport, landingContent_->height()));
}

// Measures the content after padding, so the toolbar can tip the result: on a large screen a width
// of 608 leaves 600 with the toolbar, which is compact, but 608 without it, which is not. The
// widget's own size stands in when no screen is known.
bool LandingScreen::compact() const {
    const QMargins padding = contentPadding(state_->isToolbarVisible);
    const double contentWidth = std::max(0, width() - padding.left() - padding.right());
    const QSize screenSize = screen() ? screen()->size() : size();
    return isCompact(contentWidth, std::min(screenSize.width(), screenSize.height()));
}

// One swapSidebars flag drives the arrangement and both sidebars' sides, so they must be set
// together: swapped puts the delay sidebar left and the saved one right. The delay section comes
// last because it reads the scale from the sidebar, whose inputs have just changed.
void LandingScreen::rebuildChartsRow() {
    const LandingScreenState& s = *state_;
    const bool isCompactLayout = compact();
    const QMargins padding = contentPadding(s.isToolbarVisible);
    chartsRow_->setArrangement(s.swapSidebars, isCompactLayout);
    DelayControlsSidebar::Inputs delay;
    delay.isOpen = s.isDelaySidebarOpen;
    delay.onToggle = [this] { SnapshotActions::toggleDelaySidebar(*state_); };
    delay.availableWidth = std::max(0, width() - padding.left() - padding.right());
    delay.compact = isCompactLayout;
    delay.placedLeft = s.swapSidebars;
    delaySidebar_->setInputs(std::move(delay));
    SavedSnapshotsSidebar::Inputs saved;
    saved.isOpen = s.isSavedSnapshotsSidebarOpen;
    saved.snapshots = s.savedSnapshots;
    saved.isFileBusy = s.isSnapshotFileBusy;
    saved.availableWidth = std::max(0, width() - padding.left() - padding.right());
    saved.side = s.swapSidebars ? SidebarEdgeSide::right : SidebarEdgeSide::left;
    savedSidebar_->setInputs(std::move(saved));
    rebuildDelaySection();
}

void LandingScreen::rebuildDelaySection() {
    const LandingScreenState& s = *state_;
    delaySection_->setInputs({s.isMeasuringDelay, s.appliedDelaySeconds, compact(), delaySidebar_->contentScale()});
}

// Kept apart from the chart so that a levels tick costs only this update.
void LandingScreen::rebuildLevels() {
    const LandingScreenState& s = *state_;
    levels_->setInputs({s.isAnalyzing, s.measurementLevelDbfs(), s.referenceLevelDbfs(), s.referenceReady,
                        s.instantDelaySeconds});
}

}  // namespace quorvalen
