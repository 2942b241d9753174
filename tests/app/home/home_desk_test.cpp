/*
 * Runs home together with the desk's engine host, which works over an engine double, and checks
 * what home shows of it. The host comes from a factory slipped into the application's services.
 * Tests open the host, move the decks through the double's controls, settle, and then read home's
 * reading, its build count and the stage. Home has a reading only between the host's birth and its
 * leaving.
 */
#include "home_fixture.h"
#include "core/async/detach.h"
#include "support/run_task.h"
#include "screens/initial/stage/stage_preview.h"
#include "support/kivo_double_host.h"

namespace quorvalen::testing {
namespace {

constexpr double kFramesPerSecond = 48000;

// Home with the desk's host over the engine double: the host is born when the desk opens.
class HomeDeskTest : public HomeFixture {
protected:
    KivoDoubleHost desk;
    QStringList deskRoutes;
    std::shared_ptr<KivoEngineHost> host;

    void startWithDesk() {
        start({}, [this](AppHarnessOptions& options) {
            // The fixture's own hook is kept and called first. Replacing it outright would lose
            // the scripted account and the recorded shortcuts.
            auto services = options.configureServices;
            options.configureServices = [this, services](AppServices& made) {
                services(made);
                made.makeKivoEngineHost = [this](AppScope& scope) {
                    // The test keeps a share of the host, so it can open and leave it directly
                    // while the application uses the same object.
                    host = desk.build(scope.scheduler(), desk.appHooks(scope.scheduler(), AppLocale::english(), deskRoutes));
                    return host;
                };
            };
        });
    }
    void TearDown() override {
        // The host was built on the application's scheduler, so it is disposed and settled while
        // the application still exists; the base tear-down ends the application afterwards.
        if (host) host->dispose();
        settle();
        host.reset();
        HomeFixture::TearDown();
    }

    // Runs the host's operation to its end on virtual time.
    template <typename T>
    void run(QCoro::Task<T> task) {
        bool done = false;
        // The lambda captures nothing and takes the task and the flag as parameters, because
        // parameters live in the coroutine's frame. Captures would belong to the temporary
        // closure, which is gone after this statement while the coroutine may still be suspended.
        detach([](QCoro::Task<T> t, bool& done) -> QCoro::Task<void> {
            co_await std::move(t);
            done = true;
        }(std::move(task), done),
               "test");
        // Each round advances 50 ms, so an operation has at most 2 s of virtual time to end.
        for (int i = 0; i < 40 && !done; ++i) settle(1);
        ASSERT_TRUE(done);
        settle();
    }

    FakeEngineControls controls() { return FakeEngineControls(*desk.engine); }
    // A track on the deck, playing that long before its sound starts.
    void playWithLeadIn(DeckId deck, double seconds) {
        controls().loadTrack(deck, std::int64_t(240 * kFramesPerSecond));
        // Positions before the start of the sound are negative frames: 3.5 s of lead-in is
        // -168000.
        controls().setPosition(deck, -seconds * kFramesPerSecond);
        controls().setDeckState(deck, DeckState::playing);
        settle();
    }

    // What the stage shows of the desk: itself and every card's preview agree.
    void expectStagePlaying(bool playing) {
        HomeStage* stage = home()->stage();
        EXPECT_EQ(stage->kivoPlaying(), playing);
        // Without a card the loop below would check nothing and still pass.
        ASSERT_GT(stage->count(), 0);
        for (int i = 0; i < stage->count(); ++i) EXPECT_EQ(stage->preview(i)->kivoPlaying(), playing) << "card " << i;
    }
    std::optional<std::int64_t> wholeSeconds() const {
        const auto& reading = home()->kivoReading();
        // No reading and a reading without a time both give an empty result. The division drops
        // the fraction, so 2,950,000 microseconds count as 2 seconds.
        if (!reading || !reading->time) return std::nullopt;
        return reading->time->count() / 1'000'000;
    }
};

TEST_F(HomeDeskTest, FollowsTheBornDeskAndCountsTheLeadInInWholeSeconds) {
    startWithDesk();
    signIn();
    ASSERT_NE(home(), nullptr);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(home()->kivoReading(), std::nullopt);
    expectStagePlaying(false);

    run(host->open());
    ASSERT_TRUE(host->isBorn());
    // Home reads the decks as heard on the output.
    EXPECT_NE(kivoOutputsOf(*host), nullptr);
    // Born and silent: a reading, nothing playing.
    ASSERT_TRUE(home()->kivoReading().has_value());
    EXPECT_FALSE(home()->kivoReading()->playing);
    expectStagePlaying(false);

    playWithLeadIn(DeckId::a, 3.5);
    ASSERT_TRUE(home()->kivoReading().has_value());
    EXPECT_TRUE(home()->kivoReading()->playing);
    EXPECT_FALSE(home()->kivoReading()->recording);
    EXPECT_EQ(wholeSeconds(), 3);
    expectStagePlaying(true);
    shoot(QStringLiteral("home_desk_playing_1280x720"));

    struct Step {
        double leadInSeconds;
        std::int64_t seconds;
        bool rebuilds;
    };
    // Home rebuilds only when the whole second changes. The count stands at 3 from the 3.5 s
    // lead-in, so 3.2 s changes nothing, 2.95 s drops it to 2 and rebuilds, and 2.05 s is still 2.
    for (const Step& step : {Step{3.2, 3, false}, Step{2.95, 2, true}, Step{2.05, 2, false}, Step{0.4, 0, true},
                             Step{0.1, 0, false}}) {
        const int builds = home()->buildCount();
        controls().setPosition(DeckId::a, -step.leadInSeconds * kFramesPerSecond);
        settle();
        EXPECT_EQ(wholeSeconds(), step.seconds) << step.leadInSeconds << " s to go";
        EXPECT_EQ(home()->buildCount() > builds, step.rebuilds) << step.leadInSeconds << " s to go";
    }

    const int builds = home()->buildCount();
    ASSERT_EQ(runTask(desk.engine->startSetRecording(desk.support.path(), QStringLiteral("set"))),
              SetRecordingStart::started);
    settle();
    EXPECT_TRUE(home()->kivoReading()->recording);
    EXPECT_GT(home()->buildCount(), builds);

    // Leaving once nothing sounds or records lets the engine go, and home with it.
    controls().setDeckState(DeckId::a, DeckState::stopped);
    // Stopping a recording takes two steps with the double: the request, then the controls
    // finishing it.
    desk.engine->stopSetRecording();
    controls().finishSetStopping();
    settle();
    EXPECT_FALSE(home()->kivoReading()->playing);
    EXPECT_FALSE(home()->kivoReading()->recording);
    run(host->leaveKivo());
    EXPECT_FALSE(host->isBorn());
    // After leaving, the reading is gone altogether, unlike the silent reading of a born desk.
    EXPECT_EQ(home()->kivoReading(), std::nullopt);
    expectStagePlaying(false);

    // A second birth is followed on its own engine.
    run(host->open());
    ASSERT_TRUE(host->isBorn());
    playWithLeadIn(DeckId::b, 1.5);
    ASSERT_TRUE(home()->kivoReading().has_value());
    EXPECT_TRUE(home()->kivoReading()->playing);
    EXPECT_EQ(wholeSeconds(), 1);
    expectStagePlaying(true);
    controls().setDeckState(DeckId::b, DeckState::stopped);
    settle();
}

}  // namespace
}  // namespace quorvalen::testing
