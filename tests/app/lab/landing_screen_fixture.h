#pragma once

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <cmath>
#include "core/assets/asset_bundle.h"
#include "l10n/app_localizations.h"
#include "lab_fakes.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "providers/app_scope.h"
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include "core/storage/preference_store.h"
#include "screens/landing/dialogs/analysis_mode_info_sheet.h"
#include "screens/landing/dialogs/help_modal.h"
#include "screens/landing/widgets/chart_panel.h"
#include "screens/landing/widgets/landing_keyboard_shortcuts.h"
#include "support/task_tracking.h"
#include "widgets/line_chart.h"
#include "screens/landing/landing_actions.h"
#include "screens/landing/snapshot_actions.h"
#include "screens/landing/landing_screen.h"
#include "screens/landing/landing_screen_state.h"
#include "screens/landing/widgets/analysis_app_bar_controls.h"
#include "screens/landing/widgets/landing_chart_region.h"
#include "screens/landing/widgets/levels_section.h"
#include "screens/landing/widgets/landing_content.h"
#include "screens/ai_alignment/widgets/neon_logo.h"
#include "theme/app_theme.h"
#include "screens/landing/widgets/transport_button.h"
#include "services/audio_device_provider.h"
#include "services/keep_screen_awake.h"
#include "support/app_harness.h"
#include "support/fake_audio_plugins.h"
#include "support/screenshots.h"
#include "utils/vu_levels.h"
#include "widgets/app_notification_overlay.h"

namespace quorvalen {
namespace testing_lab {


using testing::saveScreenshot;
using testing::HandFedRecorder;
using testing::HandFedRecorderFactory;

class FakeKeepAwake : public KeepScreenAwake {
public:
    QCoro::Task<void> enable() override {
        ++enables;
        if (failEnable) throw std::runtime_error("display lock refused");
        enabled = true;
        co_return;
    }
    QCoro::Task<void> disable() override {
        ++disables;
        enabled = false;
        co_return;
    }
    bool isEnabled() const override { return enabled; }
    bool enabled = false;
    bool failEnable = false;
    int enables = 0;
    int disables = 0;
};

inline testing::AppHarnessOptions labOptions(std::shared_ptr<HandFedRecorder::State> recorder,
                                      std::shared_ptr<FakeKeepAwake> awake) {
    testing::AppHarnessOptions options;
    options.assetRoots = AssetBundle::defaultRoots();  // the pink noise of the generator
    options.configureServices = [recorder, awake](AppServices& services) {
        services.makeAudioDeviceProvider = [recorder](AppScope& scope) {
            auto service = std::make_unique<AudioDeviceService>(
                std::make_shared<HandFedRecorderFactory>(recorder), &scope.preferences(),
                std::make_unique<AudioDevicesFfiService>([] { return std::unique_ptr<AudioDevicesBindings>(); }));
            return std::make_shared<AudioDeviceProvider>(std::move(service));
        };
        services.makeKeepScreenAwake = [awake] { return awake; };
    };
    return options;
}

class LandingScreenTest : public ::testing::Test {
protected:
    LandingScreenTest() : app(labOptions(recorder, awake)) {
        recorder->inputs = {{"usb-2i2", "Scarlett 2i2 USB"}};
        app.plugins().audioPlayer = players;
        app.plugins().audioRecorder = std::make_shared<HandFedRecorderFactory>(recorder);
    }

    void SetUp() override {
        ASSERT_TRUE(app.start());
        app.window().resize(1280, 800);
        app.window().show();
        settle();
        app.navigator().pushNamed("/landing");
        settle();
        screen = qobject_cast<LandingScreen*>(app.navigator().currentRoute()->content());
        ASSERT_NE(screen, nullptr);
    }

    void settle(int rounds = 6) {
        for (int i = 0; i < rounds; ++i) {
            app.scheduler().runDue();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }
    void advance(Millis delta) {
        app.scheduler().advance(delta);
        settle();
    }

    LandingScreenState& state() { return screen->state(); }
    TransportButton* analysisButton() { return screen->findChild<TransportButton*>("analysis_appbar_btn_transport"); }
    TransportButton* generatorButton() { return screen->findChild<TransportButton*>("analysis_appbar_btn_pink_noise"); }
    QString text(const char* key) { return screen->findChild<QLabel*>(key)->text(); }
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // The open mode sheet; a closed one may wait for its deletion.
    AnalysisModeInfoContent* modeSheet() {
        for (AnalysisModeInfoContent* sheet : app.window().findChildren<AnalysisModeInfoContent*>())
            if (sheet->isOpen()) return sheet;
        return nullptr;
    }
    void pressInSheet(const char* key) {
        AnalysisModeInfoContent* sheet = modeSheet();
        ASSERT_NE(sheet, nullptr) << "no mode sheet";
        click(sheet->findChild<QAbstractButton*>(key));
    }
    // The analysis button, then "Start" on the mode sheet.
    void startAnalysis() {
        click(analysisButton());
        pressInSheet("analysis_mode_info_start");
    }
    // A two-band frame, then count saved graphs taken from it.
    void takeGraphs(int count) {
        TransferFunctionData frame;
        frame.frequenciesHz = {100, 1000};
        frame.magnitudeDb = {0, 0};
        frame.phaseDeg = {0, 0};
        frame.coherence = {1, 1};
        LandingActions::onTransferFunctionUpdate(state(), frame);
        for (int i = 0; i < count; ++i) SnapshotActions::addSnapshot(state());
        settle();
    }
    bool toasted(const QString& message) {
        for (const NotificationToastData& toast : AppNotificationOverlay::instance().toasts())
            if (toast.message == message) return true;
        return false;
    }

    std::shared_ptr<HandFedRecorder::State> recorder = std::make_shared<HandFedRecorder::State>();
    std::shared_ptr<FakeKeepAwake> awake = std::make_shared<FakeKeepAwake>();
    std::shared_ptr<testing::FakePlayerFactory> players = std::make_shared<testing::FakePlayerFactory>();
    testing::AppHarness app;
    LandingScreen* screen = nullptr;
};

}  // namespace testing_lab
}  // namespace quorvalen
