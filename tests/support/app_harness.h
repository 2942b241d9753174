#pragma once

#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "app_startup.h"
#include "platform/plugin_registry.h"
#include "services/app_update_gate.h"
#include "support/virtual_scheduler.h"
#include "theme/platform_brightness.h"

namespace quorvalen {
class Navigator;
class RTAApp;
}  // namespace quorvalen

namespace quorvalen::testing {

// The desktop's brightness, switched by the test.
class FakeBrightness : public PlatformBrightness {
    Q_OBJECT
public:
    explicit FakeBrightness(bool dark) : dark_(dark) {}
    bool isDark() const override { return dark_; }
    void setDark(bool dark) {
        if (dark == dark_) return;
        dark_ = dark;
        emit changed();
    }

private:
    bool dark_;
};

// An update gate that asks nobody; the test sets its required-update lock.
class FakeUpdateGate : public AppUpdateGate {
    Q_OBJECT
public:
    QCoro::Task<void> refresh() override;
    void start() override { ++starts; }
    void setLocked(bool locked);

    int refreshes = 0;
    int starts = 0;
};

struct AppHarnessOptions {
    // Written to the preference file before start-up.
    nlohmann::json preferences = nlohmann::json::object();
    // Raw bytes for the preference file instead (an unreadable file, for instance).
    std::optional<QByteArray> preferenceFileBytes;
    AppLocale systemLocale = AppLocale::english();
    DefaultFirebaseOptions cloudOptions;
    QString backendBaseUrl;
    QString privacyPolicyUrl;
    bool desktopDark = true;
    // Folders of the asset bundle besides the built-in resources.
    QStringList assetRoots;
    // Adjusts the services start-up builds (after the harness installed its fake update gate).
    std::function<void(AppServices&)> configureServices;
};

// Starts the application module's start-up headless: empty plug-in registry, virtual time,
// every folder inside a temporary folder. Later screen tests reuse it to reach the root, the
// navigator and the app-wide objects.
class AppHarness {
public:
    explicit AppHarness(AppHarnessOptions options = {});
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    // Runs start-up until the root is mounted; false when it was not.
    bool start();

    VirtualScheduler& scheduler() { return scheduler_; }
    QWidget& window() { return *window_; }
    RTAApp& root() const;
    Navigator& navigator() const;
    AppScope& scope() const;
    FakeUpdateGate& updateGate() { return *gate_; }
    FakeBrightness& brightness() { return *brightness_; }
    platform::PluginRegistry& plugins() { return plugins_; }
    const AppDirectories& directories() const { return directories_; }

    bool mounted() const { return mountedAt_.has_value(); }
    bool firstFrameReleased() const { return releasedAt_.has_value(); }
    std::optional<Millis> mountedAt() const { return mountedAt_; }
    std::optional<Millis> releasedAt() const { return releasedAt_; }

    // The preference file as it is on disk now.
    nlohmann::json storedPreferences() const;

private:
    AppHarnessOptions options_;
    QTemporaryDir temp_;
    AppDirectories directories_;
    VirtualScheduler scheduler_;
    platform::PluginRegistry plugins_;
    std::shared_ptr<FakeUpdateGate> gate_;
    std::shared_ptr<FakeBrightness> brightness_;
    QPointer<QWidget> window_;
    QPointer<RTAApp> root_;
    std::optional<Millis> mountedAt_;
    std::optional<Millis> releasedAt_;
};

}  // namespace quorvalen::testing
