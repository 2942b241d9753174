// The working-volume screen over its real step, the simulated processor and the PulseAudio server of
// test.sh: the music plays into the null sink and the recorder hears its monitor.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/assets/asset_bundle.h"
#include "core/storage/preference_store.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "qt_audio_player.h"
#include "app/measurement_engine/qt_recorders.h"
#include "screens/ai_alignment/services/music_working_volume_meter.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/working_volume_view.h"
#include "screens/device_control/services/alignment_automation/alignment_automation.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/processor_connection.h"
#include "support/app_harness.h"
#include "support/ble/fake_ble_central.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"
#include "support/simulated_processor/simulated_processor.h"
#include "utils/wav_codec.h"

namespace quorvalen {
namespace {

// Members are destroyed in reverse order: the harness goes before the preference store, and the
// store before the folder that holds its file. The QPointer turns null when the navigator deletes
// the page, which the last waits of the test rely on.
class PulseWorkingVolumeScreen : public ::testing::Test {
protected:
    // Virtual time kept in step with the real clock, so the audio and the timers agree.
    bool runUntil(const std::function<bool()>& done, int timeoutMs) {
        return testing::runInStepWithRealTime(app.scheduler(), done, timeoutMs);
    }
    // Where the step stands, for the message of a failed wait.
    static std::string stateOf(const WorkingVolumeController& step) {
        // Enum values print as plain integers, to be read against their declarations; an absent
        // problem prints "none" and an absent detail leaves the end of the text empty.
        return "phase " + std::to_string(int(step.phase())) + ", status " + std::to_string(int(step.status())) +
               ", problem " + (step.problem() ? std::to_string(int(*step.problem())) : std::string("none")) +
               ", detail " + step.audioFailureDetail().value_or(QString()).toStdString();
    }
    template <typename T>
    T* find(const char* key) const {
        // Searches all descendants by object name. Null means either no such widget or a screen
        // already gone, so an expectation of null proves something only while the screen stands.
        return screen ? screen->findChild<T*>(key) : nullptr;
    }

    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    testing::AppHarness app;
    QPointer<WorkingVolumeScreen> screen;
};

// Follows one visit from opening to exit and checks the simulated master at both ends: -300 tenths
// while the music plays, -200 once the screen has been left.
TEST_F(PulseWorkingVolumeScreen, MusicPlaysAtTheAlignmentVolumeIsJudgedStopsAndGivesTheMasterBack) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    auto central = std::make_shared<testing::FakeBleCentral>(app.scheduler());
    app.plugins().bleCentral = central;
    ASSERT_TRUE(app.start());
    app.window().resize(400, 900);
    app.window().show();
    // Home's stage stays out of the way under a plain page.
    app.navigator().pushPage(new QWidget, QStringLiteral("volume_host"));
    testing::SimulatedProcessor processor(app.scheduler(), ProcessorProfile::lumetra());
    processor.setState(testing::SimulatedProcessorState::sample(ProcessorProfile::lumetra()));
    central->addProcessor("44:44", processor);
    std::shared_ptr<ProcessorConnection> connection = ProcessorConnection::instance();
    ASSERT_NE(connection, nullptr);
    // The wait goes by controller() and not by the slot, because the automation built further down
    // needs that controller.
    auto connected = slotOf(connection->connect({"44:44", "Nimbra Lumetra", -60, &ProcessorProfile::lumetra()}));
    ASSERT_TRUE(runUntil([&] { return connection->controller() != nullptr; }, 30000))
        << "processor status " << int(connection->status());

    // The null sink's monitor starts late while nothing plays; a looped silence keeps it running.
    plugins::preferFfmpegMediaBackend();
    const QStringList roots = AssetBundle::defaultRoots();
    auto players = std::make_shared<plugins::QtAudioPlayerFactory>(roots);
    const auto silence = writeTempWav(*buildWavBytes(48000, std::vector<float>(48000, 0.0f), true), "silence.wav", dir.path());
    auto awake = players->createPlayer();
    bool loaded = false;
    awake->setFileSource(*silence, [&](platform::AssetLoadResult r) { loaded = r.outcome == platform::AssetLoadOutcome::loaded; });
    // The callback writes to a local by reference, and looping and playing come only after it has
    // reported the file loaded.
    ASSERT_TRUE(runUntil([&] { return loaded; }, 5000));
    awake->setLoopCurrentItem(true);
    awake->play();

    RealSweepAudioIo::Dependencies io;
    io.players = players;
    io.recorders = std::make_shared<testing::QtRecorders>();
    // A raw pointer to the fixture's own store, which outlives the step and its audio.
    io.preferences = &prefs;
    io.temporaryDir = dir.path();
    WorkingVolumeController::Dependencies d;
    d.scheduler = &app.scheduler();
    d.automation = std::make_shared<AlignmentAutomation>(connection->controller());
    // No alignment session precedes this visit, so the step is told straight away that there is
    // nothing left to be given back.
    d.isSessionReturned = [] { return true; };
    d.meter = std::make_shared<MusicWorkingVolumeMeter>(app.scheduler(), std::make_shared<RealSweepAudioIo>(io), players,
                                                        std::make_shared<AssetBundle>(roots));
    // In dB, while the simulated processor counts tenths: -30.0 becomes the -300 expected of the
    // master below.
    d.alignmentVolumeDb = -30.0;
    d.rulerDb = 1.5;
    // The test keeps its own share of the step, so it can still read phases after the screen has
    // gone and can see by the use count when the others have let go.
    auto step = std::make_shared<WorkingVolumeController>(std::move(d));
    screen = new WorkingVolumeScreen(app.scheduler(), app.navigator(), step);
    app.navigator().pushPage(screen);

    // Ends on whatever phase follows opening, so a step that fails to open is reported at once by
    // the next assertion with its problem and detail, not by a 20 s timeout.
    ASSERT_TRUE(runUntil([&] { return step->phase() != WorkingVolumePhase::closed && step->phase() != WorkingVolumePhase::opening; }, 20000))
        << stateOf(*step);
    ASSERT_EQ(step->phase(), WorkingVolumePhase::playing) << stateOf(*step);
    EXPECT_EQ(processor.state().masterTenths, -300);
    // The tracker judges the heard music within its first windows.
    ASSERT_TRUE(runUntil([&] { return step->status() != WorkingVolumeStatus::listening; }, 30000)) << stateOf(*step);
    EXPECT_EQ(find<InfoChip>("ai_wv_status_listening"), nullptr);
    EXPECT_FALSE(step->problem()) << stateOf(*step);
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "ai_wv_pulse_playing"));

    ASSERT_NE(find<QPushButton>("ai_wv_stop"), nullptr) << stateOf(*step);
    QTest::mouseClick(find<QPushButton>("ai_wv_stop"), Qt::LeftButton);
    // Reaching stopped is not enough: the exit is pressed only once isReturning() has cleared as
    // well.
    ASSERT_TRUE(runUntil([&] { return step->phase() == WorkingVolumePhase::stopped && !step->isReturning(); }, 20000))
        << stateOf(*step);
    EXPECT_NE(find<QPushButton>("ai_wv_replay"), nullptr);
    ASSERT_NE(find<QPushButton>("ai_wv_exit"), nullptr) << stateOf(*step);
    QTest::mouseClick(find<QPushButton>("ai_wv_exit"), Qt::LeftButton);
    // Leaving counts as soon as another page is current, even if the old one is not deleted yet;
    // its deletion is awaited separately below.
    ASSERT_TRUE(runUntil([&] { return !screen || app.navigator().currentRoute()->content() != screen; }, 20000))
        << stateOf(*step);
    EXPECT_EQ(processor.state().masterTenths, -200) << stateOf(*step);
    // The screen goes and disposes the step, which holds itself until the music and the recorder are let go.
    EXPECT_TRUE(runUntil([&] { return !screen && step.use_count() == 1; }, 20000))
        << stateOf(*step) << (screen ? ", the screen is kept" : ", the step is held elsewhere");
    // The silence is released only after the step has let go, so the monitor keeps running for as
    // long as the recorder may need it.
    awake->release();
    auto gone = slotOf(connection->disconnect());
    // The simulated processor is a local of this test, so the link gets up to 15 s to close before
    // it goes out of scope; the outcome is not asserted.
    runUntil([&] { return gone.isDone(); }, 15000);
}

}  // namespace
}  // namespace quorvalen
