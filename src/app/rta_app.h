#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "providers/app_scope.h"
#include "theme/app_theme.h"

namespace quorvalen {

class AnnouncementsController;
class AppUpdateGate;
class DialogLayer;
class LayerStack;
class Navigator;
class ThemeAnimator;

// The root of the application: owns the app-wide objects, turns locale and theme mode into the
// navigator with its named routes, themes and languages, and lays the global layers over it.
// Follows the application's lifecycle and answers the system back action (Esc, Alt+Left).
class RTAApp : public QWidget, public ThemeScope {
    Q_OBJECT
public:
    RTAApp(std::unique_ptr<AppScope> scope, std::shared_ptr<AnnouncementsController> announcements,
           std::shared_ptr<AppUpdateGate> updateGate, QWidget* parent = nullptr);
    ~RTAApp() override;

    // The root a widget lives under, or null.
    static RTAApp* of(const QWidget* widget);

    AppScope& scope() const { return *scope_; }
    Navigator& navigator() const { return *navigator_; }
    LayerStack& layers() const { return *layers_; }
    DialogLayer& dialogs() const { return *dialogs_; }
    AnnouncementsController& announcements() const { return *announcements_; }
    AppUpdateGate& updateGate() const { return *updateGate_; }

    const AppThemeData& themeData() const override;
    bool themeAnimating() const;

    // True (the action counts as handled) while a required-update lock holds.
    bool didPopRoute() const;
    // The system back action: swallowed under the lock, else the navigator goes back.
    bool handleSystemBack();
    void handleLifecycleChange(Qt::ApplicationState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void applyTheme();
    AppThemeData targetTheme();
    // The top-level window is minimised or not shown.
    bool windowAway() const;
    void onResumed();
    void checkAnnouncements();

    std::unique_ptr<AppScope> scope_;
    std::shared_ptr<AnnouncementsController> announcements_;
    std::shared_ptr<AppUpdateGate> updateGate_;
    LayerStack* layers_;
    Navigator* navigator_;
    DialogLayer* dialogs_;
    std::unique_ptr<ThemeAnimator> animator_;
    std::optional<AppLocale> builtLocale_;
    bool fontApplied_ = false;
    bool seenActive_ = false;
    bool leftActive_ = false;
};

}  // namespace quorvalen
