#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "../lab/lab_fakes.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "platform/file_selector.h"
#include "providers/app_scope.h"
#include "providers/app_services.h"
#include "screens/landing/settings/landing_settings_panel.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_screen_state.h"
#include "services/audio_device_provider.h"
#include "ffi/audio_devices_ffi_service.h"
#include "services/auth_provider.h"
#include "support/app_harness.h"
#include "support/scripted_auth_provider.h"
#include "support/scripted_cloud_auth.h"
#include "widgets/app_notification_overlay.h"

namespace quorvalen::testing {

// The open dialog over a temporary folder: answers the file the test named, none for a cancel,
// and can hold its answer until released.
class FolderFileSelector : public QObject, public platform::FileSelector {
    Q_OBJECT
public:
    QTemporaryDir folder;
    std::optional<QString> answer;  // a file name inside the folder; none cancels
    bool hold = false;
    int opens = 0;
    std::optional<platform::OpenFileRequest> lastRequest;

    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return name;
    }
    // Wakes an openFile that is already waiting. A signal sent before the wait begins is not
    // remembered, so the dialog must be opened first.
    void release() { emit released(); }

    QCoro::Task<std::optional<platform::SelectedFile>> openFile(platform::OpenFileRequest request) override {
        ++opens;
        lastRequest = request;
        // The answer is read after this wait, so a test can still change it while the dialog is
        // held open.
        if (hold) co_await qCoro(this, &FolderFileSelector::released);
        if (!answer) co_return std::nullopt;
        // The file is not checked for existence: naming one that was never written gives the
        // caller a path to nothing.
        co_return platform::SelectedFile{folder.filePath(*answer), *answer};
    }
    QCoro::Task<platform::SaveFileResult> saveFile(platform::SaveFileRequest) override { co_return {}; }

signals:
    void released();
};

// The app offscreen on "/settings" with the lab's hand-fed recorder as the device catalogue, an
// account over the scripted authentication service and the folder file dialog.
class SettingsFixture : public ::testing::Test {
protected:
    // Lets pending timers run out while the app and the fakes still exist. The check covers a test
    // that never called start().
    void TearDown() override {
        if (app) app->scheduler().advance(Millis(10'000));
    }

    void start(nlohmann::json preferences = nlohmann::json::object()) {
        AppHarnessOptions options;
        options.preferences = std::move(preferences);
        options.configureServices = [this](AppServices& services) {
            // No floating processor button: its frames would fill the virtual clock's queue.
            services.makeProcessorButton = nullptr;
            // The loader hands out no native bindings, so the device list does not depend on the
            // machine running the test.
            services.makeAudioDeviceProvider = [this](AppScope& scope) {
                auto service = std::make_unique<AudioDeviceService>(
                    std::make_shared<HandFedRecorderFactory>(recorder), &scope.preferences(),
                    std::make_unique<AudioDevicesFfiService>([] { return std::unique_ptr<AudioDevicesBindings>(); }));
                return std::make_shared<AudioDeviceProvider>(std::move(service));
            };
            services.makeAuthProvider = testing::scriptedAuthProviderFactory(cloud);
        };
        app = std::make_unique<AppHarness>(options);
        // A second factory over the same recorder state, so the device list and the recording side
        // see the same inputs. The plugins are replaced before app->start() so that startup
        // already finds the fakes.
        app->plugins().audioRecorder = std::make_shared<HandFedRecorderFactory>(recorder);
        app->plugins().fileSelector = files;
        ASSERT_TRUE(app->start());
        app->window().resize(1100, 760);
        app->window().show();
        settle();
    }
    // Opens the settings screen and waits for its load.
    void open() {
        app->navigator().pushNamed("/settings");
        settle();
        screen = qobject_cast<SettingsScreen*>(app->navigator().currentRoute()->content());
        ASSERT_NE(screen, nullptr);
    }
    // Timers can post events and events can start timers, so the two are run in turns. Six rounds
    // make 300 ms of virtual time.
    void settle(int rounds = 6) {
        for (int i = 0; i < rounds; ++i) {
            app->scheduler().advance(Millis(50));
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }
    // The window width that gives the screen's body this width.
    void setContentWidth(int width) {
        // Everything beside the body is taken as a constant width: with a window of 1100 and a
        // body of 800, asking for 500 resizes the window to 800. The final check catches a layout
        // that shifts at the new size. Needs open() first, as screen is null until then.
        const int extra = app->window().width() - screen->body()->width();
        app->window().resize(width + extra, app->window().height());
        settle();
        ASSERT_EQ(screen->body()->width(), width);
    }
    template <typename T = QWidget>
    T* find(const QString& key) {
        T* widget = app->window().findChild<T*>(key);
        EXPECT_NE(widget, nullptr) << key.toStdString();
        return widget;
    }
    // Unlike find(), this records no failure when the widget is missing, so it suits checks for
    // absence.
    bool present(const QString& key) { return app->window().findChild<QWidget*>(key) != nullptr; }
    void click(const QString& key) {
        auto* button = find<QAbstractButton>(key);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    void choose(const QString& comboKey, const QVariant& value) {
        auto* combo = find<QComboBox>(comboKey);
        ASSERT_NE(combo, nullptr);
        const int index = combo->findData(value);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        // Qt emits activated for a user's choice but not for setCurrentIndex, so it is sent by
        // hand to reach handlers that listen for it.
        emit combo->activated(index);
        settle();
    }
    void showSection(const char* name) { click(QStringLiteral("settings_section_button_") + name); }
    QStringList toasts() const {
        QStringList messages;
        for (const NotificationToastData& toast : AppNotificationOverlay::instance().toasts())
            messages.append(toast.message);
        return messages;
    }
    std::optional<nlohmann::json> stored(const char* key) const {
        const nlohmann::json all = app->storedPreferences();
        // An absent key gives no value, which keeps it apart from a key stored as JSON null.
        if (!all.contains(key)) return std::nullopt;
        return all.at(key);
    }
    AudioDeviceProvider& devices() { return *app->scope().audioDevices(); }

    std::shared_ptr<HandFedRecorder::State> recorder = [] {
        auto state = std::make_shared<HandFedRecorder::State>();
        state->inputs = {{"usb-2i2", "Scarlett 2i2 USB"}, {"usb-mic", "Measurement Mic"}};
        return state;
    }();
    std::shared_ptr<ScriptedCloudAuth> cloud = std::make_shared<ScriptedCloudAuth>();
    std::shared_ptr<FolderFileSelector> files = std::make_shared<FolderFileSelector>();
    // Declared after the recorder, cloud and files, so it is destroyed before them.
    std::unique_ptr<AppHarness> app;
    SettingsScreen* screen = nullptr;
};

}  // namespace quorvalen::testing
