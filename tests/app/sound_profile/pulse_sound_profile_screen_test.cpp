// The sound-profile screen against the PulseAudio server of test.sh: the built comparison clips play through the
// media player into the null sink.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QStackedWidget>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/assets/asset_bundle.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "qt_audio_player.h"
#include "screens/sound_profile/screen/sound_profile_screen.h"
#include "screens/sound_profile/state/sound_profile_screen_state.h"
#include "support/app_harness.h"
#include "support/kept_user_data.h"
#include "support/pulse_devices.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"
#include "widgets/app_notification_overlay.h"

namespace quorvalen {
namespace {

using testing::PulseDevices;
using Side = PreferencePresentationSide;

class PulseSoundProfileScreen : public ::testing::Test {
protected:
    static testing::AppHarnessOptions options() {
        testing::AppHarnessOptions o;
        o.assetRoots = AssetBundle::defaultRoots();
        o.systemLocale = AppLocale::spanish();
        o.preferences = testing::keptUserData();
        // No floating processor button: its glow frames would fill the virtual clock's queue.
        o.configureServices = [](AppServices& services) { services.makeProcessorButton = nullptr; };
        return o;
    }
    void SetUp() override {
        if (!PulseDevices::serverHere()) GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
        plugins::preferFfmpegMediaBackend();
        app.plugins().audioPlayer = std::make_shared<plugins::QtAudioPlayerFactory>(AssetBundle::defaultRoots());
        ASSERT_TRUE(app.start());
        app.window().resize(1280, 800);
        app.window().show();
        app.navigator().pushNamed("/sound-profile");
        live(600, [] { return false; });
        screen = qobject_cast<SoundProfileScreen*>(app.navigator().currentRoute()->content());
        ASSERT_NE(screen, nullptr);
    }
    // Virtual time kept in step with the real clock, so the audio and the timers agree.
    bool live(int ms, const std::function<bool()>& until) {
        return testing::runInStepWithRealTime(app.scheduler(), until, ms);
    }
    const SoundProfileFlowState& flow() { return screen->state().flowState(); }
    void click(const char* key) {
        QAbstractButton* target = screen->findChild<QAbstractButton*>(key);
        ASSERT_NE(target, nullptr) << key;
        ASSERT_TRUE(target->isVisible()) << key;
        QTest::mouseClick(target, Qt::LeftButton);
        live(100, [] { return false; });
    }
    QStringList toasts() const {
        QStringList texts;
        for (const NotificationToastData& toast : AppNotificationOverlay::instance().toasts()) texts << toast.message;
        return texts;
    }
    // B plays and the sink hears it. The sound server may hold a new stream back for a while (longer in the
    // instrumented build): the application runs while the sink's monitor is listened to.
    void hearB(const char* when) {
        SCOPED_TRACE(when);
        click("sound_profile_play_B");
        QProcess parec;
        ASSERT_TRUE(PulseDevices::startMonitor(parec));
        constexpr qsizetype kQuarterSecond = 48000 / 4 * 2 * qsizetype(sizeof(float));
        QByteArray bytes;
        double loudest = -400;
        const bool heard = live(10000, [&] {
            bytes += parec.readAllStandardOutput();
            for (; bytes.size() >= kQuarterSecond; bytes.remove(0, kQuarterSecond)) {
                std::vector<float> window(std::size_t(kQuarterSecond) / sizeof(float));
                std::memcpy(window.data(), bytes.constData(), std::size_t(kQuarterSecond));
                loudest = std::max(loudest, PulseDevices::rmsDbOf(window));
            }
            return loudest > -45 && flow().playingSide == Side::b && flow().hasHeardB;
        });
        parec.kill();
        parec.waitForFinished(2000);
        EXPECT_TRUE(heard) << "B playing " << (flow().playingSide == Side::b) << ", heard " << flow().hasHeardB
                           << ", the sink's loudest quarter second " << loudest << " dB";
    }

    testing::AppHarness app{options()};
    SoundProfileScreen* screen = nullptr;
};

// The sink goes away while a comparison clip plays: the side stops, the screen says why in the user's language,
// nothing the user kept changes, and once the sink is back the same clip plays on it again.
TEST_F(PulseSoundProfileScreen, ASinkThatGoesAwayStopsTheClipWithAMessageAndKeepsWhatWasSaved) {
    testing::PulseDevicesRestored restored;
    ASSERT_TRUE(flow().latestProfile.has_value()) << "the kept profile did not read";
    click("sound_profile_result_restart_button");
    click("sound_profile_intro_start_button");
    ASSERT_EQ(flow().step, SoundProfileViewStep::session);
    ASSERT_NO_FATAL_FAILURE(hearB("before the loss"));
    const nlohmann::json keptNow = app.storedPreferences();
    testing::expectKept(keptNow, testing::keptUserData(), "before the loss");

    ASSERT_TRUE(PulseDevices::unloadSink());
    EXPECT_TRUE(live(10000, [&] { return !flow().playingSide.has_value(); })) << "B still shows as playing";
    EXPECT_TRUE(toasts().contains(QString::fromUtf8("No fue posible reproducir el audio seleccionado: "
                                                    "El dispositivo de salida de audio se desconectó")))
        << toasts().join(" | ").toStdString();
    EXPECT_EQ(flow().step, SoundProfileViewStep::session) << "the test goes on";
    // The notice has slid in.
    live(600, [] { return false; });
    testing::saveScreenshot(app.window(), "sound_profile_device_went_away");
    EXPECT_EQ(app.storedPreferences(), keptNow) << "the loss changed what was kept";

    ASSERT_TRUE(PulseDevices::restore());
    ASSERT_NO_FATAL_FAILURE(hearB("once the sink is back"));
    testing::saveScreenshot(app.window(), "sound_profile_device_back");
    click("sound_profile_play_B");
    EXPECT_TRUE(live(5000, [&] { return !flow().playingSide.has_value(); }));
    EXPECT_EQ(app.storedPreferences(), keptNow);
}

}  // namespace
}  // namespace quorvalen
