/*
 * Checks the mark that a session leaves in the preference store and the previous session it
 * reveals at the next start. A MarkRig feeds the mark from two sides, background states through a
 * listenable value and lifecycle changes by direct call, and the tests read back the stored text
 * and the engine's notes. Whether an exit reason is available decides the mode: with one, the mark
 * is written at start and outlasts a stop; without one, it follows playing and recording. The last
 * tests cover the lifecycle logger and the reader of exit reasons.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "platform/method_channels.h"
#include "support/run_task.h"
#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "screens/kivo_dj/services/fake_kivo_engine.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/services/kivo_lifecycle_logger.h"
#include "screens/kivo_dj/services/kivo_session_mark.h"
#include "sound_path_rig.h"
#include "support/fake_method_channels.h"

namespace quorvalen {
namespace {

using namespace std::chrono_literals;
using testing::runTask;

const std::string kMark = KivoSessionMark::kPreference;
const KivoTime kEpoch = KivoTime(std::chrono::seconds(1781000000));  // 2026-06-09T10:13:20Z

// The session mark over a real preference store, the engine double, a clock the test moves and an
// exit reason the test may hold back.
struct MarkRig {
    explicit MarkRig(std::optional<int> reason = std::nullopt) : reason(reason) {
        store.load();
        mark = std::make_unique<KivoSessionMark>(
            store, engine, background,
            [this]() -> QCoro::Task<std::optional<int>> {
                if (holdReason) {
                    // A copy in the coroutine's frame, so the wait does not depend on holdReason
                    // staying set.
                    SharedCompletion<void> hold = *holdReason;
                    co_await hold.future();
                }
                // Read after the wait, so a test may still change the reason while the call is
                // held. The this-> is needed because the constructor's parameter has the same
                // name.
                co_return this->reason;
            },
            [this] { return now; });
    }
    std::optional<std::string> stored() const { return store.getString(kMark); }
    QStringList notes() const {
        QStringList out;
        for (const EngineNote& n : controls.notes()) out << n.code + " " + n.detail;
        return out;
    }
    void startNow() { runTask(mark->start()); }

    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.json")};
    FakeKivoEngine engine;
    FakeEngineControls controls{engine};
    ListenableValue<KivoBackgroundState> background{KivoBackgroundState::stopped};
    std::optional<int> reason;
    std::optional<SharedCompletion<void>> holdReason;
    KivoTime now = kEpoch;
    // Declared last so that it is destroyed first, while the store, engine and background it was
    // given still exist.
    std::unique_ptr<KivoSessionMark> mark;
};

std::string messageOfStart(MarkRig& rig) {
    try {
        runTask(rig.mark->start());
    } catch (const KivoStateError& e) {
        return e.what();
    }
    return "started";
}

TEST(KivoUtcTime, IsoTextAndBack) {
    EXPECT_EQ(kivoIsoUtc(kEpoch).toStdString(), "2026-06-09T10:13:20.000Z");
    EXPECT_EQ(kivoIsoUtc(kEpoch + 120ms).toStdString(), "2026-06-09T10:13:20.120Z");
    // Whole milliseconds take three digits, and leftover microseconds make it six: 120 ms and 7 us
    // give .120007.
    EXPECT_EQ(kivoIsoUtc(kEpoch + 120ms + 7us).toStdString(), "2026-06-09T10:13:20.120007Z");
    EXPECT_EQ(parseKivoIsoTime("2026-06-09T10:13:20.120007Z"), kEpoch + 120ms + 7us);
    EXPECT_EQ(parseKivoIsoTime("2026-06-09T12:13:20+02:00"), kEpoch);
    EXPECT_EQ(parseKivoIsoTime("yesterday"), std::nullopt);
    // The shape is right but month 13 and day 40 do not exist; the text is refused, not rolled
    // over into a later date.
    EXPECT_EQ(parseKivoIsoTime("2026-13-40T10:13:20Z"), std::nullopt);
}

TEST(KivoSessionMark, APreviousMarkIsShownAndRemovedByReason) {
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        std::optional<int> reason;
        bool shown;
        const char* note;
    };
    // The note is null when nothing is reported. Reason 10 hides a mark that reads well, and a
    // mark that is not a time is dropped without a note.
    const Case cases[] = {
        {"no mark", std::nullopt, std::nullopt, false, nullptr},
        {"a mark, no reason", "2026-06-09T09:00:00.000Z", std::nullopt, true,
         "previous_session 2026-06-09T09:00:00.000Z reason=unavailable"},
        {"a mark, reason 3", "2026-06-09T09:00:00.000Z", 3, true, "previous_session 2026-06-09T09:00:00.000Z reason=3"},
        {"a mark the user ended", "2026-06-09T09:00:00.000Z", 10, false, nullptr},
        {"an unreadable mark", "not a time", std::nullopt, false, nullptr},
    };
    for (const Case& c : cases) {
        MarkRig rig(c.reason);
        if (c.stored) rig.store.setString(kMark, *c.stored);
        rig.startNow();
        EXPECT_EQ(rig.mark->previousSession().value().time.has_value(), c.shown) << c.what;
        if (c.shown) EXPECT_EQ(rig.mark->previousSession().value().reason, c.reason) << c.what;
        EXPECT_EQ(rig.notes(), c.note ? QStringList{c.note} : QStringList{}) << c.what;
        // A known reason, whatever its number, gives the new session its own mark, stamped with
        // the rig's clock at kEpoch; the old text is gone either way.
        if (c.reason) {
            EXPECT_EQ(rig.stored(), "2026-06-09T10:13:20.000Z") << c.what << ": known reasons mark the whole session";
        } else {
            EXPECT_EQ(rig.stored(), std::nullopt) << c.what << ": the old mark is removed, a stopped desk writes none";
        }
    }
    MarkRig rig;
    rig.startNow();
    // dismiss puts back the default value, which stands for no previous session. The second start
    // below throws, since a mark can be started just once.
    rig.mark->previousSession().dismiss();
    EXPECT_EQ(rig.mark->previousSession().value(), KivoPreviousSession{});
    EXPECT_EQ(messageOfStart(rig), "Session mark already started or disposed");
}

TEST(KivoSessionMark, WithoutExitReasonsTheMarkFollowsPlayingAndRecording) {
    MarkRig rig;
    rig.startNow();
    // The clock moves between states so that the stored text tells which change wrote it: :21 is
    // the playing state, and :22 would mean that recording rewrote it.
    rig.now = kEpoch + 1s;
    rig.background.setValue(KivoBackgroundState::playing);
    EXPECT_EQ(rig.stored(), "2026-06-09T10:13:21.000Z");
    rig.now = kEpoch + 2s;
    rig.background.setValue(KivoBackgroundState::recording);
    EXPECT_EQ(rig.stored(), "2026-06-09T10:13:21.000Z") << "a stored mark is not rewritten by a state";
    rig.background.setValue(KivoBackgroundState::pausedByDrop);
    EXPECT_TRUE(rig.stored()) << "pausedByDrop keeps it";
    rig.background.setValue(KivoBackgroundState::stoppedByEngine);
    EXPECT_TRUE(rig.stored()) << "stoppedByEngine keeps it";
    // The stamp comes from the time passed in, not from the clock, which still reads kEpoch + 2s:
    // 10:13:20 plus 30 s is 10:13:50.
    rig.mark->onLifecycleChange(KivoLifecycleState::paused, kEpoch + 30s);
    EXPECT_EQ(rig.stored(), "2026-06-09T10:13:50.000Z") << "a lifecycle change freshens it";
    rig.background.setValue(KivoBackgroundState::playing);
    rig.background.setValue(KivoBackgroundState::stopped);
    EXPECT_EQ(rig.stored(), std::nullopt) << "stop removes it";
    rig.mark->onLifecycleChange(KivoLifecycleState::paused, kEpoch + 40s);
    EXPECT_EQ(rig.stored(), std::nullopt) << "no mark, nothing to freshen";
    // Without exit reasons, detached does not end the following: the playing state after it still
    // writes a mark.
    rig.mark->onLifecycleChange(KivoLifecycleState::detached, kEpoch + 41s);
    rig.background.setValue(KivoBackgroundState::playing);
    EXPECT_TRUE(rig.stored());
    rig.mark->dispose();
    runTask(rig.mark->settled());
    EXPECT_EQ(rig.stored(), std::nullopt) << "a clean end removes it";
    // Goes through stopped so that playing is a real change of value; a mark still listening would
    // write here.
    rig.background.setValue(KivoBackgroundState::stopped);
    rig.background.setValue(KivoBackgroundState::playing);
    EXPECT_EQ(rig.stored(), std::nullopt) << "no longer followed";
}

TEST(KivoSessionMark, WithExitReasonsDetachedClearsAndStatesDoNot) {
    // Zero is a known reason; an empty optional is what counts as none. So start writes the mark
    // although nothing plays.
    MarkRig rig(0);
    rig.startNow();
    EXPECT_TRUE(rig.stored());
    rig.background.setValue(KivoBackgroundState::playing);
    rig.background.setValue(KivoBackgroundState::stopped);
    EXPECT_TRUE(rig.stored()) << "the mark stays for the whole session";
    rig.mark->onLifecycleChange(KivoLifecycleState::detached, kEpoch + 5s);
    EXPECT_EQ(rig.stored(), std::nullopt);
}

TEST(KivoSessionMark, StatesDuringStartWaitForTheOldMarkToGo) {
    MarkRig rig;
    rig.store.setString(kMark, "2026-06-09T09:00:00.000Z");
    rig.holdReason.emplace();
    // The task runs at once up to the held reason, so start is under way when the states below
    // arrive.
    auto starting = rig.mark->start();
    bool started = false;
    // The task and the flag go in as parameters, not captures: the closure is a temporary that
    // dies with this statement, while the coroutine's frame keeps its parameters.
    detach(
        [](QCoro::Task<void> t, bool& done) -> QCoro::Task<void> {
            co_await std::move(t);
            done = true;
        }(std::move(starting), started),
        "test");
    rig.now = kEpoch + 3s;
    rig.background.setValue(KivoBackgroundState::playing);
    rig.mark->onLifecycleChange(KivoLifecycleState::hidden, kEpoch + 4s);
    EXPECT_EQ(rig.stored(), "2026-06-09T09:00:00.000Z") << "nothing written while start waits";
    rig.holdReason->complete();
    QCoreApplication::processEvents();
    ASSERT_TRUE(started);
    EXPECT_EQ(rig.notes(), QStringList{"previous_session 2026-06-09T09:00:00.000Z reason=unavailable"});
    // Both changes were held back: the playing state alone would leave :23, from the clock at
    // kEpoch + 3s, and the lifecycle change moves it to :24.
    EXPECT_EQ(rig.stored(), "2026-06-09T10:13:24.000Z") << "written after start, then freshened by the lifecycle change";
}

TEST(KivoSessionMark, AStoreThatRefusesLeavesNoMarkAndStartStillEnds) {
    MarkRig rig;
    rig.store.setString(kMark, "2026-06-09T09:00:00.000Z");
    rig.background.setValue(KivoBackgroundState::playing);
    rig.store.setWritesFailForTesting(true);
    EXPECT_NO_THROW(rig.startNow());
    EXPECT_FALSE(rig.mark->markStored());
    EXPECT_TRUE(rig.mark->previousSession().value().time.has_value());
    rig.store.setWritesFailForTesting(false);
    // A new state brings the write; the clock has not moved, so the stamp is kEpoch.
    rig.background.setValue(KivoBackgroundState::recording);
    EXPECT_EQ(rig.stored(), "2026-06-09T10:13:20.000Z") << "the next state writes it once the store takes writes";
}

TEST(KivoLifecycleLogger, NotesEveryChangeAndPassesItOn) {
    FakeKivoEngine engine;
    FakeEngineControls controls(engine);
    std::vector<std::pair<KivoLifecycleState, KivoTime>> seen;
    KivoLifecycleLogger logger(
        engine, [&](KivoLifecycleState state, KivoTime time) { seen.emplace_back(state, time); },
        [] { return kEpoch; });
    // Emitted by hand on the application object, whose signal the logger follows. Qt has no
    // application state for detached, so that one goes in through handle.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    logger.handle(KivoLifecycleState::detached);
    ASSERT_EQ(controls.notes().size(), 3);
    EXPECT_EQ(controls.notes()[0], (EngineNote{"app_hidden", "2026-06-09T10:13:20.000Z"}));
    EXPECT_EQ(controls.notes()[1].code.toStdString(), "app_resumed");
    EXPECT_EQ(controls.notes()[2].code.toStdString(), "app_detached");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, KivoLifecycleState::hidden);
    logger.dispose();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationSuspended);
    EXPECT_EQ(controls.notes().size(), 3) << "disposed, it follows nothing";
    EXPECT_EQ(kivoLifecycleStateFor(Qt::ApplicationSuspended), KivoLifecycleState::paused);
}

TEST(KivoExitReasons, InactiveItNeverAsksAndActiveItReadsTheCode) {
    auto channels = std::make_shared<testing::FakeMethodChannels>();
    // Built without the second argument, the reader is inactive and answers none before it touches
    // the channel.
    EXPECT_EQ(runTask(KivoExitReasons(channels).lastReason()), std::nullopt);
    EXPECT_TRUE(channels->calls().empty()) << "this platform never uses the channel";
    channels->setHandler(KivoExitReasons::kChannel, [](const QString&, const QVariant&) {
        return testing::FakeMethodChannels::success(10);
    });
    EXPECT_EQ(runTask(KivoExitReasons(channels, true).lastReason()), 10);
    channels->setHandler(KivoExitReasons::kChannel, [](const QString&, const QVariant&) {
        return testing::FakeMethodChannels::success(QVariant());
    });
    EXPECT_EQ(runTask(KivoExitReasons(channels, true).lastReason()), std::nullopt);
}

}  // namespace
}  // namespace quorvalen
