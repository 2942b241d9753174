/*
 * Drives an engine host through birth, sharing, leaving, teardown, failure and disposal on a
 * virtual clock. The fixture gives the host factories that write to one shared log, so build order
 * and teardown order can be compared as plain string lists. make() creates the host around fake
 * engines; open() and leave() start a tracked coroutine and run the work that is due, and a test
 * advances the scheduler itself when a delay has to pass. The log, lists and counters outlive a
 * host, so a test that calls make() more than once first clears the ones it checks again.
 */
#include <gtest/gtest.h>

#include "support/run_task.h"

#include <QSignalSpy>
#include <stdexcept>

#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "screens/kivo_dj/services/fake_kivo_engine.h"
#include "screens/kivo_dj/state/kivo_engine_host.h"
#include "support/log_capture.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {
namespace {

using testing::track;

// A plain part that logs its disposal.
class PlainPart : public KivoHostPart {
public:
    // Keeps a reference to the log, so the log must outlive every part, including parts a test
    // still holds after the teardown.
    PlainPart(QString name, QStringList& log) : name_(std::move(name)), log_(log) {}
    // The lookup error expected in LookupsWithoutTheirObjectFail carries this same text.
    static const char* partName() { return "PlainPart"; }
    void dispose() override { log_.append("dispose " + name_); }
    const QString& name() const { return name_; }

private:
    QString name_;
    QStringList& log_;
};

// An asynchronous part whose ready and close the test drives.
class AsyncPart : public KivoAsyncHostPart {
public:
    // With readyAtOnce the completion is already done when the host first asks for ready().
    // Otherwise the birth stays pending until the test calls complete() or fail() on ready_.
    AsyncPart(QString name, QStringList& log, bool readyAtOnce, std::optional<QString> closeError)
        : name_(std::move(name)), log_(log), closeError_(std::move(closeError)) {
        if (readyAtOnce) ready_.complete();
    }
    static const char* partName() { return "AsyncPart"; }
    QFuture<void> ready() override { return ready_.future(); }
    // Public so that a test can finish or fail it while an open is waiting on this part.
    SharedCompletion<void> ready_;

protected:
    QCoro::Task<void> closeOnce() override {
        // Logged before the throw, so a close that fails still shows its place in the teardown
        // order.
        log_.append("close " + name_);
        if (closeError_) throw std::runtime_error(closeError_->toStdString());
        co_return;
    }

private:
    QString name_;
    QStringList& log_;
    std::optional<QString> closeError_;
};

class EngineHostTest : public ::testing::Test {
public:
    // The factory captures the fixture and copies the name, since the host calls it later, during
    // the birth. The stream it receives is kept so that a test can listen to exactly what the host
    // handed to a part.
    KivoPartFactory plain(const QString& name) {
        return [this, name](KivoEngine&, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost&) {
            log.append("build " + name);
            streams.push_back(stream);
            return std::make_shared<PlainPart>(name, log);
        };
    }
    KivoPartFactory async(const QString& name, bool readyAtOnce = true, std::optional<QString> closeError = {}) {
        // The captures are copies apart from the fixture pointer, because the factory runs long
        // after async() has returned. The part is also stored in asyncParts, which is the test's
        // way to reach its ready_.
        return [=, this](KivoEngine&, std::shared_ptr<KivoSnapshotStream>, KivoEngineHost&) {
            log.append("build " + name);
            auto part = std::make_shared<AsyncPart>(name, log, readyAtOnce, closeError);
            asyncParts.push_back(part);
            return part;
        };
    }
    KivoPartFactory throwing() {
        // The body has no return statement, so without the spelled-out return type the lambda
        // would return void and not fit a factory.
        return [this](KivoEngine&, std::shared_ptr<KivoSnapshotStream>, KivoEngineHost&)
                   -> std::shared_ptr<KivoHostPart> {
            log.append("build throwing");
            throw std::runtime_error("the factory broke");
        };
    }

    void make(std::vector<KivoPartFactory> production, std::vector<KivoPartFactory> extra = {},
              Millis engineDelay = Millis(0)) {
        // A second call replaces the host and then the spy, so changes counts from zero for each
        // new host.
        host = KivoEngineHost::create(
            scheduler,
            [this, engineDelay]() -> QCoro::Task<std::shared_ptr<KivoEngine>> {
                // Counted before the delay, while engines grows only after it: during a slow birth
                // enginesMade is already 1 and engines is still empty.
                ++enginesMade;
                // A zero delay skips the wait altogether, so the engine is then ready without any
                // virtual time passing.
                if (engineDelay.count() > 0) co_await scheduler.sleep(engineDelay);
                auto engine = std::make_shared<FakeKivoEngine>();
                // The extra reference lets a test ask a fake whether it was disposed after the
                // host has let go of it.
                engines.push_back(engine);
                co_return engine;
            },
            std::move(production), std::move(extra),
            [this]() -> QCoro::Task<QSet<KivoModule>> { co_return QSet<KivoModule>(chosenModules); });
        changes = std::make_unique<QSignalSpy>(host.get(), &KivoEngineHost::changed);
        // Lets work that create() has put on the scheduler run before the test takes its first
        // step.
        scheduler.runDue();
    }

    // Opens and runs due work; the engine, or the error text in openError.
    std::shared_ptr<testing::TaskResult> open(std::shared_ptr<KivoEngine>* engine = nullptr) {
        // The host and the out pointer are parameters, not captures: a coroutine copies its
        // parameters into its frame, while the lambda object is gone once this statement ends. The
        // pointer itself must stay valid until the task is done.
        auto result = track([](std::shared_ptr<KivoEngineHost> h, std::shared_ptr<KivoEngine>* out) -> QCoro::Task<void> {
            auto opened = co_await h->open();
            // Reached only when the open succeeds; after a failure the caller's pointer keeps the
            // value it had.
            if (out) *out = opened;
        }(host, engine));
        scheduler.runDue();
        return result;
    }
    // No virtual time passes here, so a leave that has to wait for a delayed birth comes back
    // unfinished.
    std::shared_ptr<testing::TaskResult> leave() {
        auto result = track(host->leaveKivo());
        scheduler.runDue();
        return result;
    }

    // Members are destroyed in reverse order: the spy goes before the host, and the host before
    // the part lists, the log and the scheduler, which the parts and coroutines refer to.
    testing::VirtualScheduler scheduler;
    QStringList log;
    std::vector<std::shared_ptr<KivoSnapshotStream>> streams;
    std::vector<std::shared_ptr<AsyncPart>> asyncParts;
    std::vector<std::shared_ptr<FakeKivoEngine>> engines;
    int enginesMade = 0;
    QSet<KivoModule> chosenModules;
    std::shared_ptr<KivoEngineHost> host;
    std::unique_ptr<QSignalSpy> changes;
};

// Extra parts are built after the production ones, hence hub last. The second open gets the same
// engine, builds nothing and emits no further change.
TEST_F(EngineHostTest, TwoOpensGiveOneEngineAndBuildThePartsOnce) {
    make({plain("outputs"), async("mixer")}, {plain("hub")});
    std::shared_ptr<KivoEngine> first, second;
    auto a = open(&first);
    auto b = open(&second);
    ASSERT_TRUE(a->done && b->done) << a->error.value_or("") << b->error.value_or("");
    EXPECT_EQ(first, second);
    EXPECT_EQ(host->engine(), first.get());
    EXPECT_EQ(enginesMade, 1);
    EXPECT_EQ(log, (QStringList{"build outputs", "build mixer", "build hub"}));
    EXPECT_TRUE(host->isBorn());
    EXPECT_EQ(changes->count(), 1);
    EXPECT_TRUE(engines[0]->readSnapshot().health.outputOpen);
    // Both outputs and hub are of this type, so the lookup gives the one built first.
    EXPECT_EQ(host->part<PlainPart>().name(), "outputs");
    EXPECT_NE(host->maybePart<AsyncPart>(), nullptr);
}

// maybePart() answers a miss with null, while part() and controller() throw a KivoStateError.
TEST_F(EngineHostTest, LookupsWithoutTheirObjectFail) {
    make({});
    EXPECT_EQ(host->maybePart<PlainPart>(), nullptr);
    try {
        host->part<PlainPart>();
        // Reached only if the lookup above did not throw.
        ADD_FAILURE();
    } catch (const KivoStateError& error) {
        EXPECT_EQ(error.message(), "No PlainPart among the parts of the engine");
    }
    // The controller lookup fails even with the engine open, because none of the factories made a
    // controller.
    open();
    try {
        host->controller();
        ADD_FAILURE();
    } catch (const KivoStateError& error) {
        EXPECT_EQ(error.message(), "The Kivo DJ controller is not initialized");
    }
}

TEST_F(EngineHostTest, SnapshotsArePublishedEvery100msUntilTheTeardownEndsThem) {
    make({plain("outputs")});
    bool earlyEnded = false;
    QObject context;
    host->snapshots()->listen(&context, [](const KivoSnapshot&) { ADD_FAILURE() << "no snapshot before a birth"; },
                              [&] { earlyEnded = true; });
    scheduler.runDue();
    EXPECT_TRUE(earlyEnded) << "taken before a birth, the stream ends at once";

    int received = 0;
    bool ended = false;
    open();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_FALSE(streams[0]->hasEnded()) << "a part built during the birth gets the live stream";
    streams[0]->listen(&context, [&](const KivoSnapshot&) { ++received; }, [&] { ended = true; });
    // Ticks fall at 100, 200 and 300 ms, so 350 ms gives three snapshots.
    scheduler.advance(Millis(350));
    EXPECT_EQ(received, 3);
    leave();
    EXPECT_TRUE(ended);
    // Five more ticks would fit in this time, so an unchanged count shows that the teardown
    // stopped the publishing.
    scheduler.advance(Millis(500));
    EXPECT_EQ(received, 3);
}

// Leaving during playback, a jingle or a recording must finish without an error and still keep the
// engine, its parts and its open output.
TEST_F(EngineHostTest, LeavingWhileSomethingGoesOnKeepsEverything) {
    struct Case {
        const char* what;
        std::function<void(FakeKivoEngine&, FakeEngineControls&)> start;
    };
    const Case cases[] = {
        {"a deck plays",
         [](FakeKivoEngine& e, FakeEngineControls& c) {
             c.loadTrack(DeckId::b, 48000 * 60);
             e.play(DeckId::b);
         }},
        {"a jingle sounds",
         [](FakeKivoEngine& e, FakeEngineControls& c) {
             c.setJingleFile("/siren.wav", JingleLoadOutcome::loaded(4800));
             e.loadJingle("siren", "/siren.wav");
             e.triggerJingle("siren", std::nullopt, std::nullopt);
         }},
        {"the set records", [](FakeKivoEngine& e, FakeEngineControls&) { testing::runTask(e.startSetRecording("/s", "x")); }},
    };
    for (const Case& c : cases) {
        // The host is new in each round but these lists belong to the fixture; without clearing,
        // engines[0] would be the fake of the first case.
        log.clear();
        engines.clear();
        make({plain("outputs"), async("jingles")});
        std::shared_ptr<KivoEngine> engine;
        open(&engine);
        FakeEngineControls controls(*engines[0]);
        c.start(*engines[0], controls);
        auto left = leave();
        EXPECT_TRUE(left->done) << c.what;
        EXPECT_TRUE(host->isBorn()) << c.what;
        EXPECT_EQ(log, (QStringList{"build outputs", "build jingles"})) << c.what;
        EXPECT_TRUE(engines[0]->readSnapshot().health.outputOpen) << c.what;

        // Closed by hand, so an open output after the next open can only come from that open.
        engines[0]->stopOutput();
        std::shared_ptr<KivoEngine> again;
        open(&again);
        EXPECT_EQ(again, engine) << c.what;
        EXPECT_TRUE(engines[0]->readSnapshot().health.outputOpen) << c.what << ": the next open restarts the output";
        EXPECT_EQ(enginesMade, 1) << c.what;
        // The counter also belongs to the fixture; left alone it would read 2 in the second case.
        enginesMade = 0;
    }
}

// Built as outputs, mixer, hub, so the teardown must run hub, mixer, outputs, with plain and
// asynchronous parts in one sequence.
TEST_F(EngineHostTest, LeavingWithNothingGoingOnTearsDownLastToFirst) {
    make({async("outputs"), plain("mixer")}, {async("hub")});
    std::shared_ptr<KivoEngine> engine;
    open(&engine);
    log.clear();
    const int changesBefore = changes->count();
    auto left = leave();
    ASSERT_TRUE(left->done);
    // The message is evaluated only when the expectation fails, so the empty error is not
    // dereferenced on success.
    EXPECT_FALSE(left->error) << *left->error;
    EXPECT_EQ(log, (QStringList{"close hub", "dispose mixer", "close outputs"}));
    EXPECT_EQ(host->partCount(), 0u);
    EXPECT_EQ(host->engine(), nullptr);
    EXPECT_TRUE(engine->isDisposed());
    EXPECT_FALSE(host->isBorn());
    // The whole teardown counts as one change, however many parts it closes.
    EXPECT_EQ(changes->count(), changesBefore + 1);

    std::shared_ptr<KivoEngine> next;
    open(&next);
    EXPECT_NE(next, engine) << "the next open starts from scratch";
    EXPECT_EQ(enginesMade, 2);
}

// The engine takes 300 ms, so the leave and the second open both arrive during the first birth.
// The later open wins: after the delay all three are done, the host is born and outputs was built
// just once.
TEST_F(EngineHostTest, ALeaveOvertakenByAnOpenDoesNothing) {
    make({plain("outputs")}, {}, Millis(300));
    auto first = open();
    auto left = leave();
    auto second = open();
    scheduler.advance(Millis(300));
    EXPECT_TRUE(first->done && left->done && second->done);
    EXPECT_TRUE(host->isBorn());
    EXPECT_EQ(log, QStringList{"build outputs"});
}

TEST_F(EngineHostTest, AFailingBirthTearsDownWhatItBuiltAndReachesTheCaller) {
    struct Case {
        const char* what;
        std::function<std::vector<KivoPartFactory>(EngineHostTest&)> factories;
        // Runs after open() has returned. The throwing factory has ended the birth by then, but
        // the pending ready has not, so that case fails it here.
        std::function<void(EngineHostTest&)> afterOpen;
        QString error;
        QStringList teardown;
    };
    const Case cases[] = {
        {"a throwing factory",
         [](EngineHostTest& t) {
             return std::vector<KivoPartFactory>{t.plain("outputs"), t.async("mixer"), t.throwing(), t.plain("never")};
         },
         [](EngineHostTest&) {}, "the factory broke", {"close mixer", "dispose outputs"}},
        {"a failing ready",
         [](EngineHostTest& t) { return std::vector<KivoPartFactory>{t.plain("outputs"), t.async("hub", false)}; },
         [](EngineHostTest& t) {
             t.asyncParts.back()->ready_.fail(std::make_exception_ptr(std::runtime_error("no MIDI today")));
             t.scheduler.runDue();
         },
         "no MIDI today", {"close hub", "dispose outputs"}},
    };
    for (const Case& c : cases) {
        log.clear();
        engines.clear();
        asyncParts.clear();
        make(c.factories(*this));
        auto opened = open();
        c.afterOpen(*this);
        ASSERT_TRUE(opened->done) << c.what;
        EXPECT_EQ(opened->error.value_or(""), c.error.toStdString()) << c.what;
        // Taking the build lines out of the log leaves the teardown lines in their order. For the
        // throwing factory that is close mixer, dispose outputs.
        const QStringList built = log.filter("build ");
        QStringList torn = log;
        for (const QString& line : built) torn.removeAll(line);
        EXPECT_EQ(torn, c.teardown) << c.what;
        EXPECT_FALSE(log.contains("build never")) << c.what;
        ASSERT_EQ(engines.size(), 1u) << c.what;
        EXPECT_TRUE(engines[0]->isDisposed()) << c.what;
        EXPECT_EQ(host->engine(), nullptr) << c.what;
        EXPECT_EQ(host->partCount(), 0u) << c.what;
        EXPECT_FALSE(host->isBorn()) << c.what;
        // A birth that fails is never announced, and neither is its cleanup.
        EXPECT_EQ(changes->count(), 0) << c.what;
    }
}

// The teardown starts at the end, so hub fails first and its error is the one reported. Mixer and
// outputs are still closed and the engine disposed, although outputs fails as well.
TEST_F(EngineHostTest, ATeardownKeepsGoingPastAFailingCloseAndReportsTheFirstError) {
    make({async("outputs", true, QString("outputs stuck")), plain("mixer"), async("hub", true, QString("hub stuck"))});
    std::shared_ptr<KivoEngine> engine;
    open(&engine);
    log.clear();
    auto left = leave();
    ASSERT_TRUE(left->done);
    EXPECT_EQ(left->error.value_or(""), "hub stuck");
    EXPECT_EQ(log, (QStringList{"close hub", "dispose mixer", "close outputs"}));
    EXPECT_TRUE(engine->isDisposed());
}

TEST_F(EngineHostTest, AFailedTeardownAfterAFailedBirthIsLoggedAndTheBirthErrorWins) {
    // Must exist before the open, because the teardown error goes to the log during it.
    testing::LogCapture logs;
    make({async("outputs", true, QString("outputs stuck")), throwing()});
    auto opened = open();
    ASSERT_TRUE(opened->done);
    // The caller sees why the birth failed; the close error that followed is found only in the
    // log.
    EXPECT_EQ(opened->error.value_or(""), "the factory broke");
    EXPECT_FALSE(logs.startingWith("kivo_engine_host: ").isEmpty());
    EXPECT_TRUE(logs.contains("outputs stuck"));
}

// The host can go away at two points of a birth, each with its own error: while it waits for the
// engine, and while it waits for a part.
TEST_F(EngineHostTest, DisposeDuringTheBirthFailsTheOpen) {
    {
        SCOPED_TRACE("while the engine is born");
        make({plain("outputs")}, {}, Millis(200));
        auto opened = open();
        // Falls inside the 200 ms the engine needs. The engine that arrives later is disposed at
        // once and no part is built for it.
        host->dispose();
        scheduler.advance(Millis(200));
        ASSERT_TRUE(opened->done);
        EXPECT_EQ(opened->error.value_or(""), "The Kivo DJ host went away while its engine was born");
        ASSERT_EQ(engines.size(), 1u);
        EXPECT_TRUE(engines[0]->isDisposed());
        EXPECT_TRUE(log.isEmpty());
    }
    {
        SCOPED_TRACE("while the parts are born");
        log.clear();
        engines.clear();
        asyncParts.clear();
        make({plain("outputs"), async("hub", false), plain("never")});
        auto opened = open();
        host->dispose();
        // The open is held up by this ready. Once it completes, the host sees that it was
        // disposed, skips the last factory and tears down hub and outputs.
        asyncParts.back()->ready_.complete();
        scheduler.runDue();
        ASSERT_TRUE(opened->done);
        EXPECT_EQ(opened->error.value_or(""), "The Kivo DJ host went away while its parts were born");
        EXPECT_EQ(log, (QStringList{"build outputs", "build hub", "close hub", "dispose outputs"}));
        EXPECT_TRUE(engines[0]->isDisposed());
    }
}

TEST_F(EngineHostTest, ADisposedHostOpensNothingAndTearsDownItsEngine) {
    make({plain("outputs")});
    std::shared_ptr<KivoEngine> engine;
    open(&engine);
    host->dispose();
    // The test lets due work run before it looks at the teardown, since dispose() returns without
    // a task to wait for.
    scheduler.runDue();
    EXPECT_TRUE(engine->isDisposed());
    EXPECT_EQ(log, (QStringList{"build outputs", "dispose outputs"}));
    auto again = open();
    ASSERT_TRUE(again->done);
    EXPECT_EQ(again->error.value_or(""), "The Kivo DJ host is disposed");
    EXPECT_EQ(enginesMade, 1);
}

TEST_F(EngineHostTest, ModuleChoiceFillsTheLayoutAndOpenShowsBothDecks) {
    // Set before make(), because the host reads the choice through the callable it is given there.
    chosenModules = {KivoModule::equalizer, KivoModule::loop};
    make({});
    EXPECT_EQ(host->layout().modules(), chosenModules);
    // Hidden before the open, so that a layout with both decks shown can only be the open's doing.
    host->layout().hide(DeckId::a);
    open();
    EXPECT_EQ(host->layout().hiddenDeck(), std::nullopt);
}

// The three questions widen step by step: a playing deck answers yes to all, a jingle only to the
// last two, and a set that is still stopping only to the last.
TEST(EngineHostQuestions, WhatGoesOnInASnapshot) {
    KivoSnapshot quiet;
    quiet.deckA.state = DeckState::stopped;
    KivoSnapshot playing = quiet;
    playing.deckB.state = DeckState::playing;
    KivoSnapshot jingle = quiet;
    jingle.jingles.playing = {"horn"};
    KivoSnapshot stopping = quiet;
    stopping.setRecording.state = SetRecordingState::stopping;
    struct Case {
        const char* what;
        // Refers to the snapshots above, which live until the test ends.
        const KivoSnapshot& s;
        bool deck, player, anything;
    };
    const Case cases[] = {{"quiet", quiet, false, false, false},
                          {"a deck plays", playing, true, true, true},
                          {"a jingle sounds", jingle, false, true, true},
                          {"a set stops", stopping, false, false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(KivoEngineHost::anyDeckPlays(c.s), c.deck) << c.what;
        EXPECT_EQ(KivoEngineHost::anyPlayerSounds(c.s), c.player) << c.what;
        EXPECT_EQ(KivoEngineHost::somethingGoesOn(c.s), c.anything) << c.what;
    }
}

}  // namespace
}  // namespace quorvalen
