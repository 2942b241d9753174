/*
 * Wires the scope, the navigator, the theme animator and the optional layers into one root widget.
 * Changes of locale, theme mode or system brightness meet in rebuild(), which sets the language
 * and picks a target theme; the animator then reports back through applyTheme(). Application state
 * and window events feed two flags, seenActive_ and leftActive_, that tell a real resume from a
 * mere focus change. Back keys are caught by an application-wide event filter and go through
 * handleSystemBack().
 */
#include "rta_app.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "navigation/app_route_tracker.h"
#include "navigation/navigator.h"
#include "navigation/navigator_key.h"
#include "navigation/route.h"
#include "navigation/route_observer.h"
#include "navigation/system_chrome.h"
#include "screens/app_routes.h"
#include "services/announcements_controller.h"
#include "services/app_update_gate.h"
#include "theme/always_dark_theme.h"
#include "theme/platform_brightness.h"
#include "theme/theme_animator.h"
#include "theme/tooltip_style.h"
#include "widgets/dialog_layer.h"
#include "widgets/layer_stack.h"
#include "widgets/text_input.h"

namespace quorvalen {

namespace {

// The keypad flag is masked out because macOS sets it on arrow keys, and Alt+Left would then fail
// the exact comparison.
bool isBackKey(const QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) ||
           (key->key() == Qt::Key_Left && modifiers == Qt::AltModifier);
}

}  // namespace

RTAApp::RTAApp(std::unique_ptr<AppScope> scope, std::shared_ptr<AnnouncementsController> announcements,
               std::shared_ptr<AppUpdateGate> updateGate, QWidget* parent)
    : QWidget(parent),
      scope_(std::move(scope)),
      announcements_(std::move(announcements)),
      updateGate_(std::move(updateGate)),
      layers_(new LayerStack(this)),
      navigator_(new Navigator),
      dialogs_(new DialogLayer) {
    setObjectName("rta_app");
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(layers_);

    // Starts at the target theme, so start-up shows no fade from another one.
    animator_ = std::make_unique<ThemeAnimator>(scope_->scheduler(), targetTheme());
    connect(animator_.get(), &ThemeAnimator::themeChanged, this, &RTAApp::applyTheme);

    AppScope& appScope = *scope_;
    navigator_->setDialogLayer(dialogs_);
    navigator_->setRouteBuilder([this, &appScope](const QString& name, const QVariant& arguments) {
        return buildAppRoute(name, RouteContext{appScope, *navigator_, arguments});
    });
    // The navigator gets its key, route builder and observers before the first push below, so the
    // initial route is handled like later ones.
    appNavigatorKey().attach(navigator_);
    navigator_->addObserver(&appRouteTracker());
    navigator_->addObserver(&appRouteObserver());

    const AppServices& services = scope_->services();
    layers_->setLayer(AppLayer::pages, navigator_);
    layers_->setLayer(AppLayer::dialogs, dialogs_);
    // Each optional factory is tested first, since calling an empty std::function throws.
    if (services.makeProcessorButton) layers_->setLayer(AppLayer::processorButton, services.makeProcessorButton(appScope));
    if (services.makeProcessorActivityLayer)
        layers_->setLayer(AppLayer::processorActivity, services.makeProcessorActivityLayer(appScope));
    if (services.makeToastLayer) layers_->setLayer(AppLayer::toasts, services.makeToastLayer(appScope));
    if (services.makeUpdateBarrier)
        layers_->setLayer(AppLayer::updateBarrier, services.makeUpdateBarrier(appScope, *updateGate_));

    connect(&scope_->locale(), &AppLocaleProvider::changed, this, &RTAApp::rebuild);
    connect(&scope_->themeMode(), &AppThemeProvider::changed, this, &RTAApp::rebuild);
    connect(&scope_->brightness(), &PlatformBrightness::changed, this, &RTAApp::rebuild);
    // Locale and palette are in place before the first page is built. This first call sends no
    // LanguageChange, because builtLocale_ is still empty.
    rebuild();
    applyTheme();
    navigator_->pushNamed(kInitialRoute);

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        app->installEventFilter(this);
        connect(app, &QGuiApplication::applicationStateChanged, this, &RTAApp::handleLifecycleChange);
        // The signal reports later changes only, so the present state is fed in by hand; otherwise
        // an application that is already active would leave seenActive_ false.
        handleLifecycleChange(app->applicationState());
    }
    // Once, at the end of the first frame.
    QTimer::singleShot(0, this, &RTAApp::checkAnnouncements);
}

// Left to ~QWidget, the layer stack would be deleted after scope_ and the other smart pointers, as
// members are destroyed before the base class.
RTAApp::~RTAApp() {
    announcements_->dispose();
    // The pages and layers go before the app-wide objects they use.
    delete layers_;
    layers_ = nullptr;
}

// The search starts at the widget itself, so the root finds itself; a null widget gives null.
RTAApp* RTAApp::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* root = qobject_cast<RTAApp*>(const_cast<QWidget*>(w))) return root;
    return nullptr;
}

const AppThemeData& RTAApp::themeData() const { return animator_->current(); }

bool RTAApp::themeAnimating() const { return animator_->animating(); }

// The system's brightness counts in system mode only: with light chosen, a dark desktop still
// gives the light theme.
AppThemeData RTAApp::targetTheme() {
    const ThemeMode mode = scope_->themeMode().themeMode();
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && scope_->brightness().isDark());
    return dark ? AppTheme::dark() : AppTheme::light();
}

// The active locale is set first, because the LanguageChange handlers and the window title below
// read their texts from it.
void RTAApp::rebuild() {
    const AppLocale locale = scope_->locale().locale();
    syncActiveLocale(locale);
    installLocalizationLocale(this, resolveSupportedLocale(locale));
    const bool languageChanged = builtLocale_ && !builtLocale_->sameAs(locale);
    builtLocale_ = locale;
    if (languageChanged) {
        QEvent change(QEvent::LanguageChange);
        // Sent directly to every widget below the root; AccountScreen, for one, answers by filling
        // in its texts again.
        for (QWidget* widget : findChildren<QWidget*>()) QCoreApplication::sendEvent(widget, &change);
    }
    // Applies when the root is embedded in another top-level window; as its own window it leaves
    // the title alone.
    if (QWidget* top = window(); top != this) top->setWindowTitle(currentL10n().appTitle());

    const AppThemeData target = targetTheme();
    // Compared with the animation's target, not its present colours, so a second call during a
    // fade does not restart it. Going from dark to system on a dark desktop starts nothing.
    if (target.dark != animator_->target().dark) animator_->animateTo(target);
}

// Runs on every themeChanged of the animator. The palette set here reaches widgets below as
// PaletteChange, on which the account screens and dialogs style themselves again.
void RTAApp::applyTheme() {
    const AppThemeData& theme = animator_->current();
    // Palettes propagate to every widget below that does not set its own.
    setPalette(theme.palette());
    // The font is taken once, from the first theme applied; later theme changes keep it.
    if (!fontApplied_) {
        fontApplied_ = true;
        setFont(theme.font());
    }
    applyTooltipTheme(theme.tooltip);
    notifyThemeWrappers(this);
    update();
}

bool RTAApp::didPopRoute() const { return updateGate_->requiredUpdate().has_value(); }

// Under the lock the action is reported as handled without reaching the navigator, so the page
// stays where it is.
bool RTAApp::handleSystemBack() {
    if (didPopRoute()) return true;
    return navigator_->maybePop();
}

bool RTAApp::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::WindowStateChange || event->type() == QEvent::Hide) && watched == window()) {
        // Catches a window minimised after the application had already lost focus: the state is
        // inactive by then, and no further state change need come to report it.
        if (seenActive_ && windowAway()) leftActive_ = true;
        return false;
    }
    // A key passes the QWindow before it reaches a widget; the first pass is skipped here, which
    // also makes the cast below valid.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Other top-level windows of the application keep their own back keys.
    if (widget->window() != window()) return false;
    if (!isBackKey(static_cast<QKeyEvent*>(event))) return false;
    // A text field keeps the keys for its editing (the window's focus: a key it leaves passes its parents
    // here too), unless a dialog is on top, which they close as usual.
    const Route* top = navigator_->currentRoute();
    if (isTextInput(widget->window()->focusWidget()) && !(top && top->isPopup())) return false;
    // False lets the key travel on to the widget it was meant for.
    return handleSystemBack();
}

bool RTAApp::windowAway() const {
    const QWidget* top = window();
    return top->isMinimized() || !top->isVisible();
}

// The first activation sets seenActive_ and is no resume; the constructor schedules that
// announcements check itself. Minimising then sets leftActive_, and the next activation resumes
// once and clears it. Switching to another window and back, with this one still visible, sets
// nothing and resumes nothing.
void RTAApp::handleLifecycleChange(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) {
        // Only a return from minimised or hidden is a resume; a focus change to another window is not.
        const bool away = state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended || windowAway();
        if (seenActive_ && away) leftActive_ = true;
        return;
    }
    const bool resumed = seenActive_ && leftActive_;
    seenActive_ = true;
    leftActive_ = false;
    if (resumed) onResumed();
}

void RTAApp::onResumed() {
    SystemChrome::requestImmersiveSticky();
    checkAnnouncements();
    detach(updateGate_->refresh(), "app_update_gate");
}

void RTAApp::checkAnnouncements() { detach(announcements_->handleAppBecameActive(), "announcements"); }

}  // namespace quorvalen
