/*
 * Runs the controller hub against an engine double, a scripted MIDI platform and a real map store
 * in a temporary support folder. HubRig opens the engine host first, then builds the hub on that
 * host's engine and snapshots; raw MIDI bytes go in at the platform, and the tests look at engine
 * snapshots, diagnostic notes, the learn session's stage and the saved map file. Time comes from a
 * virtual scheduler, so nothing moves on until a test settles, pumps or advances it. Saved maps
 * must be on disk before the hub opens, and library files before the host is built. The last two
 * tests turn to the action invoker, once directly and once through the hub.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "screens/kivo_dj/controllers/controller_hub.h"
#include "screens/kivo_dj/controllers/controller_learn_session.h"
#include "screens/kivo_dj/controllers/midi_input_service.h"
#include "screens/kivo_dj/controllers/production_kivo_action_invoker.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_media_parts.h"
#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "scripted_midi_platform.h"
#include "sound_path_rig.h"
#include "support/kivo_double_host.h"

namespace quorvalen {
namespace {

using testing::ScriptedMidiPlatform;
using testing::VirtualScheduler;
using testing::settle;

// The engine host with its production parts on the engine double, and a hub built on it over a
// scripted platform and a store in the host's support folder whose writes the test can hold.
struct HubRig : testing::KivoDoubleHost {
    // Members are destroyed in reverse order, so the hub goes before the host, and both go before
    // the scheduler they were built with.
    VirtualScheduler scheduler;
    QStringList routesOpened;
    std::shared_ptr<KivoEngineHost> host;
    // Not owned: the hub takes over the platform in open(), and this pointer stays usable while
    // the hub lives. Null until open() has run.
    ScriptedMidiPlatform* platform = nullptr;
    std::shared_ptr<ControllerHub> hub;
    // While set, a store write waits here before it touches the disk. It is looked at when the
    // write starts, so a test may set it after the hub is open.
    std::optional<SharedCompletion<void>> writeGate;
    // While set, the store waits for it to find the support folder.
    std::optional<SharedCompletion<void>> folderGate;
    // How many notes the engine held just before the hub was built; notes() starts there and so
    // leaves out what the host's opening wrote.
    int notesBefore = 0;

    // before runs ahead of the host's birth.
    explicit HubRig(const std::function<void(HubRig&)>& before = {}) {
        // The support folder exists by now but the host does not, so files written here are in
        // place when the host opens its parts.
        if (before) before(*this);
        host = build(scheduler, appHooks(scheduler, AppLocale::english(), routesOpened));
        // Opening is started and not waited for: it needs the event loop and the scheduler, and
        // pump() turns both.
        auto opened = testing::begin(host->open());
        pump([&] { return opened->done(); });
        EXPECT_TRUE(opened->value.has_value()) << opened->error.value_or("not opened");
    }
    // The hub is closed before the host is disposed because it works on the host's engine. A test
    // may have closed it already; asking again just gives a future to wait on.
    ~HubRig() {
        if (hub) {
            hub->close();
            pump([&] { return hub->close().isFinished(); });
        }
        host->dispose();
        pump();
    }
    // Alternates the event loop and the due timers, since work done by one can queue work for the
    // other. It stops as soon as done holds, or after 40 rounds, so a future that stays unfinished
    // ends in a failed check and not in a hang. With no condition it runs the full 40 rounds.
    void pump(const std::function<bool()>& done = [] { return false; }) {
        for (int i = 0; i < 40 && !done(); ++i) {
            settle();
            scheduler.runDue();
        }
    }
    QString mapsPath() const { return support.filePath(QStringLiteral("kivo_dj/controller_maps.json")); }
    // Takes the binding objects joined by commas, without the surrounding brackets. They go under
    // "Pad", the name open() gives its input, and must be written before open(), where the hub
    // loads them.
    void writeMaps(const QByteArray& bindings) {
        QDir().mkpath(support.filePath(QStringLiteral("kivo_dj")));
        QFile file(mapsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version":1,"maps":{"Pad":{"bindings":[)" + bindings + "]}}}");
    }
    // A file that cannot be opened reads as empty bytes, so a missing file fails a contains check
    // and not the read itself.
    QByteArray readMaps() const {
        QFile file(mapsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Builds the hub; script sets up the platform first.
    void open(const std::function<void(ScriptedMidiPlatform&)>& script = {}) {
        auto made = std::make_unique<ScriptedMidiPlatform>();
        // One input with id "c" and model name "Pad". The script runs after this line, so it can
        // replace the list or add to it.
        made->list = {ScriptedMidiPlatform::wired("c", "Pad")};
        if (script) script(*made);
        // Taken before the move below, which leaves made empty.
        platform = made.get();
        const QString folder = support.path();
        const auto atomic = ControllerMapStore::atomicWrite();
        // The store writes through the real atomic writer; the two lambdas only put the gates in
        // front. They capture this, so the rig has to outlive the store's work, which the
        // destructor sees to by closing the hub first.
        auto store = std::make_unique<ControllerMapStore>(
            [this, folder]() -> QCoro::Task<QString> {
                if (folderGate) co_await folderGate->future();
                co_return QString(folder);
            },
            [this, atomic](QString path, QByteArray bytes) -> QCoro::Task<void> {
                if (writeGate) co_await writeGate->future();
                co_await atomic(std::move(path), std::move(bytes));
            });
        // Counted right before the hub is made, so that notes written while it starts, such as
        // midi_input_opened, are included.
        notesBefore = int(FakeEngineControls(*engine).notes().size());
        hub = std::make_shared<ControllerHub>(*engine, host->snapshots(), *host, std::move(store), std::move(made),
                                              scheduler, [this] { return scheduler.now(); });
        // With the folder gate set the maps cannot load, so ready() would not finish here; the
        // test completes the gate itself.
        if (folderGate) return;
        pump([&] { return hub->ready().isFinished(); });
        ASSERT_TRUE(hub->ready().isFinished());
    }
    // The midi notes written since the hub was built, as "code detail".
    QStringList notes() const {
        // Notes with other codes come from the rest of the engine and are left out, so tests can
        // compare whole lists.
        QStringList made;
        const auto& all = FakeEngineControls(*engine).notes();
        for (int i = notesBefore; i < all.size(); ++i)
            if (all[i].code.startsWith(QLatin1String("midi_"))) made << all[i].code + " " + all[i].detail;
        return made;
    }
    // Settles after the one message, so two calls in a row are handled apart. Tests that need
    // several messages to arrive as one burst call platform->send directly.
    void send(std::initializer_list<int> bytes) {
        platform->send("c", bytes);
        settle();
    }
};

// A platform that gives a reason for being unavailable must not make the hub fail: ready()
// finishes without being cancelled, the inputs are not listed even once, and neither opening nor
// closing leaves a midi note.
TEST(ControllerHubTest, WithoutAMidiImplementationTheHubOpensQuietly) {
    HubRig rig;
    rig.open([](ScriptedMidiPlatform& platform) { platform.reason = MidiUnavailable::noImplementation; });
    EXPECT_FALSE(rig.hub->ready().isCanceled());
    EXPECT_EQ(rig.platform->listings, 0);
    EXPECT_EQ(rig.hub->inputService()->unavailable(), MidiUnavailable::noImplementation);
    rig.hub->close();
    rig.pump([&] { return rig.hub->close().isFinished(); });
    EXPECT_TRUE(rig.notes().isEmpty());
}

// Here the host makes the hub through its factory, as one of its own parts, and not the rig. The
// null third argument ends in an input service that reports noImplementation.
TEST(ControllerHubTest, TheHostBuildsTheHubAfterItsProductionPartsAndClosesIt) {
    testing::KivoDoubleHost doubles;
    VirtualScheduler scheduler;
    QStringList routes;
    doubles.firstExtras = {ControllerHub::factory(scheduler, doubles.support.path(), nullptr)};
    auto host = doubles.build(scheduler, doubles.appHooks(scheduler, AppLocale::english(), routes));
    auto opened = testing::begin(host->open());
    for (int i = 0; i < 40 && !opened->done(); ++i) {
        settle();
        scheduler.runDue();
    }
    ASSERT_TRUE(opened->value.has_value()) << opened->error.value_or("not opened");
    ControllerHub* hub = host->maybePart<ControllerHub>();
    ASSERT_NE(hub, nullptr);
    // Third from the end: two more parts come after the hub.
    EXPECT_EQ(host->parts()[host->partCount() - 3].get(), hub) << "first of the extras";
    EXPECT_TRUE(hub->ready().isFinished());
    EXPECT_EQ(hub->inputService()->unavailable(), MidiUnavailable::noImplementation);
    // The future is taken before dispose() because hub is a plain pointer into the host's parts;
    // from here on the test follows the future and leaves the pointer alone.
    const QFuture<void> closing = hub->close();
    host->dispose();
    for (int i = 0; i < 40 && !closing.isFinished(); ++i) {
        settle();
        scheduler.runDue();
    }
    EXPECT_TRUE(closing.isFinished());
    for (const auto& note : FakeEngineControls(*doubles.engine).notes())
        EXPECT_FALSE(note.code.startsWith(QLatin1String("midi_"))) << note.code.toStdString();
}

// Ignored messages are noted at most once per control in 1000 ms. Controls are limited separately,
// so cc 8 gets its note although cc 7 has just had one.
TEST(ControllerHubTest, InputsAndIgnoredMessagesBecomeRateLimitedNotes) {
    HubRig rig;
    rig.open();
    EXPECT_EQ(rig.notes(), QStringList({"midi_input_opened c#0"}));
    // First of five messages for 0xB0 (cc on channel 1) number 7 or 8, none of them mapped. This
    // one is noted and starts the window for cc 7; the next cc 7 message falls inside it and is
    // dropped.
    rig.send({0xB0, 0x07, 0x10});
    rig.send({0xB0, 0x07, 0x11});
    rig.send({0xB0, 0x08, 0x11});
    // A program change is no control the hub maps, and it leaves no note at all: the list below
    // has nothing for it.
    rig.send({0xC0, 0x05});
    // At 999 ms cc 7 is still silent, and at 1000 ms it is noted again. The message dropped at 999
    // ms therefore does not restart the window.
    rig.scheduler.advance(Millis(999));
    rig.send({0xB0, 0x07, 0x12});
    rig.scheduler.advance(Millis(1));
    rig.send({0xB0, 0x07, 0x13});
    EXPECT_EQ(rig.notes().mid(1), QStringList({"midi_ignored MidiControlId(Pad, ch1, cc 7); unmapped; ",
                                               "midi_ignored MidiControlId(Pad, ch1, cc 8); unmapped; ",
                                               "midi_ignored MidiControlId(Pad, ch1, cc 7); unmapped; "}));

    // An input that is gone from the list after a setup change is closed with one note. The second
    // change reports the same empty list, so there is nothing to open or close.
    rig.platform->list.clear();
    rig.platform->changeSetup();
    rig.pump();
    EXPECT_EQ(rig.notes().last(), "midi_input_closed c#0");
    const int count = int(rig.notes().size());
    rig.platform->changeSetup();
    rig.pump();
    EXPECT_EQ(rig.notes().size(), count) << "the same list twice gives no notes";
}

// Follows mapped messages to the desk: refused and unavailable actions end as notes, while faders
// and cut buttons change the mixer seen in the engine's snapshot.
TEST(ControllerHubTest, TheDeskAnswersThroughTheGatedEngineAndTheMixer) {
    HubRig rig;
    rig.writeMaps(R"({"channel":1,"message":"note","number":1,"actionId":"deckA.play","type":"button"},)"
                  R"({"channel":1,"message":"note","number":2,"actionId":"deckA.loop","type":"button"},)"
                  R"({"channel":1,"message":"note","number":3,"actionId":"kivo.fxEcho","type":"button"},)"
                  R"({"channel":1,"message":"cc","number":7,"actionId":"deckA.volume","type":"position"},)"
                  R"({"channel":1,"message":"cc","number":8,"actionId":"deckB.eqBass","type":"position"},)"
                  R"({"channel":1,"message":"note","number":4,"actionId":"deckA.cutMid","type":"button"})");
    rig.open();
    // The engine behind the gate turns play down with needsConfirmation, so the press ends as an
    // ownerRefused note and the deck does not start. The answer comes later than the press, hence
    // the pump before the next messages.
    rig.send({0x90, 1, 127});
    rig.pump();
    // The loop and echo actions can be mapped but are not available on this desk, so they are
    // noted without a reason from the owner.
    rig.send({0x90, 2, 127});
    rig.send({0x90, 3, 127});
    EXPECT_EQ(rig.notes().mid(1), QStringList({"midi_ignored MidiControlId(Pad, ch1, note 1); ownerRefused; needsConfirmation",
                                               "midi_ignored MidiControlId(Pad, ch1, note 2); unavailable; ",
                                               "midi_ignored MidiControlId(Pad, ch1, note 3); unavailable; "}));
    EXPECT_NE(rig.engine->readSnapshot().deckA.state, DeckState::playing);

    // The volume shows 1: the fader catches at 127 and the desk follows its last value only.
    rig.send({0xB0, 7, 127});
    // Sent without settling in between, so 100, 90 and 64 arrive as one burst and the volume ends
    // at 64 / 127.
    rig.platform->send("c", {0xB0, 7, 100});
    rig.platform->send("c", {0xB0, 7, 90});
    rig.platform->send("c", {0xB0, 7, 64});
    rig.pump();
    EXPECT_DOUBLE_EQ(rig.engine->readSnapshot().mixer.channelA.volume, 64 / 127.0);
    // The value near the middle comes first so that the control can catch; 127 then takes the bass
    // to position 1, which the mixer holds as 1.0. Index 0 of eq is the bass.
    rig.send({0xB0, 8, 64});
    rig.send({0xB0, 8, 127});
    rig.pump();
    EXPECT_DOUBLE_EQ(rig.engine->readSnapshot().mixer.channelB.eq[0], 1.0);
    // Index 1 of kills is the mid band. The cut shows in the snapshot without a pump.
    rig.send({0x90, 4, 127});
    EXPECT_EQ(rig.engine->readSnapshot().mixer.channelA.kills[1], KillState::on);
    // One opened note and the three ignored ones from above: the fader moves and the cut added
    // none.
    EXPECT_EQ(rig.notes().size(), 4) << rig.notes().join(" | ").toStdString();
}

// The cue button is pressed and no note-off follows, so the one release counted at the end can
// only come from closing.
TEST(ControllerHubTest, ClosingReleasesAHeldCueAndRunsOnce) {
    HubRig rig;
    rig.writeMaps(R"({"channel":1,"message":"note","number":2,"actionId":"deckA.cue","type":"button"})");
    rig.open();
    FakeEngineControls(*rig.engine).setOutput(OutputKind::cable, QStringLiteral("Phones"), 2);
    rig.send({0x90, 2, 127});
    rig.pump();
    FakeEngineControls controls(*rig.engine);
    EXPECT_EQ(controls.cuePresses(DeckId::a), 1);
    // Close, dispose and close again overlap on purpose. Both futures must finish, while the
    // release, the closed note and the disconnect each happen once.
    QFuture<void> first = rig.hub->close();
    rig.hub->dispose();
    QFuture<void> second = rig.hub->close();
    rig.pump([&] { return first.isFinished(); });
    EXPECT_TRUE(first.isFinished() && second.isFinished());
    EXPECT_EQ(controls.cueReleases(DeckId::a), 1);
    EXPECT_EQ(rig.notes(), QStringList({"midi_input_opened c#0", "midi_input_closed c#0"}));
    EXPECT_FALSE(rig.platform->listening());
    EXPECT_EQ(rig.platform->log, QStringList({"connect c", "disconnect c"}));
}

// Closing during the load has to wait for the load and then stop, without making an input service
// or listing inputs.
TEST(ControllerHubTest, ClosingWhileTheMapsLoadCreatesNothing) {
    HubRig rig;
    rig.folderGate.emplace();
    // Returns early because the folder gate is set, so the hub is still loading on the next line.
    rig.open();
    const QFuture<void> closing = rig.hub->close();
    // A full 40 rounds with the gate shut: closing stays unfinished because the store is still
    // waiting for its folder.
    rig.pump();
    EXPECT_FALSE(closing.isFinished());
    rig.folderGate->complete();
    rig.pump([&] { return closing.isFinished(); });
    EXPECT_TRUE(closing.isFinished());
    EXPECT_TRUE(rig.hub->ready().isFinished());
    EXPECT_EQ(rig.hub->inputService(), nullptr);
    EXPECT_EQ(rig.platform->listings, 0);
}

// Each case arms learning for one action, sends raw messages and checks the stage reached and,
// where something is saved, the text in the map file.
TEST(ControllerHubTest, LearningClassifiesTheControlAndSavesIt) {
    struct Case {
        const char* target;
        // Raw MIDI messages in the order they are sent, one inner vector per message.
        std::vector<std::vector<int>> messages;
        ControllerLearnStage stage;
        const char* saved;  // the binding written, or empty
    };
    // A relative control is told by a step up and then one down. 65 then 63 is +1 and -1 around 64
    // (offset64); 1 then 127 is twosComplement, 127 being -1 in seven bits; 1 then 65 is
    // signMagnitude, 64 being the sign bit. 63 then 65 fits none and ends in retry. A position
    // needs two different values, so 40 then 41 is saved and 40 twice is not. A button accepts
    // equal values. For a note, a second press on another key leaves the session waiting for its
    // second message.
    const Case cases[] = {
        {"kivo.listScroll", {{0xB0, 5, 65}, {0xB0, 5, 63}}, ControllerLearnStage::saved,
         R"({"channel":1,"message":"cc","number":5,"actionId":"kivo.listScroll","type":"relative","encoding":"offset64"})"},
        {"kivo.listScroll", {{0xB0, 5, 1}, {0xB0, 5, 127}}, ControllerLearnStage::saved, R"("encoding":"twosComplement"})"},
        {"kivo.listScroll", {{0xB0, 5, 1}, {0xB0, 5, 65}}, ControllerLearnStage::saved, R"("encoding":"signMagnitude"})"},
        {"kivo.listScroll", {{0xB0, 5, 63}, {0xB0, 5, 65}}, ControllerLearnStage::retry, ""},
        {"deckA.volume", {{0xB0, 5, 40}, {0xB0, 5, 41}}, ControllerLearnStage::saved, R"("type":"position"})"},
        {"deckA.volume", {{0xB0, 5, 40}, {0xB0, 5, 40}}, ControllerLearnStage::retry, ""},
        {"deckA.cue", {{0xB0, 5, 100}, {0xB0, 5, 100}}, ControllerLearnStage::saved, R"("actionId":"deckA.cue","type":"button"})"},
        {"deckA.cue", {{0xB0, 5, 127}, {0xB0, 5, 0}}, ControllerLearnStage::saved, R"("type":"button"})"},
        {"deckA.volume", {{0x90, 5, 127}, {0x80, 5, 0}}, ControllerLearnStage::incompatible, ""},
        {"deckA.cue", {{0xC0, 5}}, ControllerLearnStage::unsupported, ""},
        {"deckA.cue", {{0x90, 9, 127}}, ControllerLearnStage::panicProtected, ""},
        {"kivo.panic", {{0x90, 5, 127}}, ControllerLearnStage::panicAlreadyMapped, ""},
        {"deckA.play", {{0x90, 6, 127}, {0x80, 6, 0}}, ControllerLearnStage::conflict, ""},
        {"deckA.cue", {{0x90, 5, 127}, {0x90, 7, 127}}, ControllerLearnStage::secondMessage, ""},
    };
    // A new rig for each case, so a binding saved by one cannot cause a conflict in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.messages.front().back()));
        HubRig rig;
        // Note 9 holds the panic and note 6 the cue, which the panic and conflict cases run into.
        // The cue can still be learned on another control, while the panic, once mapped, cannot.
        rig.writeMaps(R"({"channel":1,"message":"note","number":9,"actionId":"kivo.panic","type":"button"},)"
                      R"({"channel":1,"message":"note","number":6,"actionId":"deckA.cue","type":"button"})");
        rig.open();
        ControllerLearnSession& learn = *rig.hub->learnSession();
        learn.start(QString::fromLatin1(c.target));
        // Read before the messages go out, so the panic case can check for exactly one more tap.
        const int taps = rig.engine->panicTapCount().value();
        for (const auto& message : c.messages) {
            QByteArray packet;
            for (int byte : message) packet.append(char(byte));
            rig.platform->send("c", packet);
            settle();
        }
        // Saving runs on after the last message; without this the stage could still be saving and
        // the file unwritten.
        rig.pump();
        EXPECT_EQ(learn.stage(), c.stage);
        if (*c.saved) {
            // A fragment is enough, as the file also holds the two bindings written above.
            EXPECT_TRUE(rig.readMaps().contains(c.saved)) << rig.readMaps().toStdString();
        }
        if (c.stage == ControllerLearnStage::panicProtected) {
            EXPECT_EQ(learn.conflictingActionId(), QStringLiteral("kivo.panic"));
            EXPECT_EQ(rig.engine->panicTapCount().value(), taps + 1) << "the panic still fires";
        }
    }
}

// Covers the limit on waiting for the second message, and two saves that overlap. The hub also has
// a second input that fails to open, which is noted and does not stop the first from being used.
TEST(ControllerHubTest, LearningWaitsThreeSecondsAndQueuedSavesKeepEachOther) {
    HubRig rig;
    rig.open([](ScriptedMidiPlatform& platform) {
        platform.list.append(ScriptedMidiPlatform::wired("d", "Broken"));
        platform.failingConnects = {QStringLiteral("d")};
    });
    EXPECT_TRUE(rig.notes().contains("midi_input_error cannot open d")) << rig.notes().join(" | ").toStdString();
    ControllerLearnSession& learn = *rig.hub->learnSession();
    learn.start(QStringLiteral("deckA.volume"));
    rig.send({0xB0, 7, 40});
    EXPECT_EQ(learn.stage(), ControllerLearnStage::secondMessage);
    // One millisecond short of the limit the session still waits; the next one brings it to retry.
    rig.scheduler.advance(Millis(2999));
    EXPECT_EQ(learn.stage(), ControllerLearnStage::secondMessage);
    rig.scheduler.advance(Millis(1));
    EXPECT_EQ(learn.stage(), ControllerLearnStage::retry);

    // The first binding's save is held; a second one learned meanwhile must not wipe it.
    rig.writeGate.emplace();
    // No new start is needed after a retry: the session still listens for deckA.volume, and 40
    // then 41 makes it a position.
    rig.send({0xB0, 7, 40});
    rig.send({0xB0, 7, 41});
    EXPECT_EQ(learn.stage(), ControllerLearnStage::saving);
    // Learning moves on to another action while the first save is stuck at the gate, so the second
    // save is queued behind it.
    learn.start(QStringLiteral("kivo.listScroll"));
    rig.send({0xB0, 8, 65});
    rig.send({0xB0, 8, 63});
    rig.writeGate->complete();
    rig.pump();
    EXPECT_EQ(learn.stage(), ControllerLearnStage::saved);
    const QByteArray written = rig.readMaps();
    EXPECT_TRUE(written.contains(R"("number":7,"actionId":"deckA.volume")")) << written.toStdString();
    EXPECT_TRUE(written.contains(R"("number":8,"actionId":"kivo.listScroll")")) << written.toStdString();
    // The hub's maps in memory must agree with the file: both bindings, not just the later one.
    EXPECT_EQ(rig.hub->maps().mapFor(QStringLiteral("Pad")).bindings.size(), 2u);
}

// Two tracks in the library folder, listed in its index.
void writeTwoTracks(HubRig& rig) {
    // Meant to be passed to HubRig as before, so that the library finds the index when the host
    // opens.
    const QString folder = rig.support.filePath(QStringLiteral("kivo_dj/library"));
    QDir().mkpath(folder);
    QByteArray index = R"({"tracks":[)";
    for (const char* name : {"one.mp3", "two.mp3"}) {
        QFile track(QDir(folder).filePath(QLatin1String(name)));
        ASSERT_TRUE(track.open(QIODevice::WriteOnly));
        track.write("audio");
        // The index ends with '[' just before the first track, so the comma goes between entries
        // and not in front.
        if (!index.endsWith('[')) index += ',';
        index += R"({"path":")" + QDir(folder).filePath(QLatin1String(name)).toUtf8() + R"(","title":"T"})";
    }
    QFile file(QDir(folder).filePath(QStringLiteral("tracks.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(index + "]}");
}

// The invoker is built straight on the host's parts and the hub is not opened, so results come
// from the invoker alone.
TEST(ProductionKivoActionInvokerTest, AvailabilityPositionsAndStatesFollowTheDesk) {
    HubRig rig;
    MusicLibrary& library = *rig.host->part<KivoLibraryPart>().library();
    ProductionKivoActionInvoker invoker(rig.host->part<KivoOutputs>().gatedEngine(),
                                        rig.host->part<KivoMixerPart>().controller(), library);
    // Both lists are compared in order, so the expected ids must follow the catalog's order:
    // twelve for deck A, the same twelve for deck B, then four for the whole desk.
    QStringList available;
    for (const auto& action : KivoActionCatalog::all())
        if (invoker.availableNow(action.id)) available << action.id;
    QStringList expected;
    for (const char* deck : {"deckA.", "deckB."})
        for (const char* name : {"play", "cue", "volume", "gain", "eqBass", "eqMid", "eqTreble", "cutBass", "cutMid",
                                 "cutTreble", "filter", "headphones"})
            expected << QLatin1String(deck) + QLatin1String(name);
    expected << "kivo.crossfader" << "kivo.master" << "kivo.panic" << "kivo.headphonesMix";
    EXPECT_EQ(available, expected) << "an empty library allows no browsing";
    // An unknown id is simply not available; it does not throw.
    EXPECT_FALSE(invoker.availableNow(QStringLiteral("deckA.unknown")));

    // Positions run from 0 to 1 and gain and eq from -1 to 1. 64 / 127 is about 0.008 on that
    // scale and snaps to 0, which is position 0.5; 70 / 127 is about 0.102 and snaps to 1/9, which
    // is position (1/9 + 1) / 2. Volume and unknown ids come back unchanged.
    const std::tuple<const char*, double, double> quantized[] = {
        {"deckA.gain", 64 / 127.0, 0.5}, {"deckA.gain", 0, 0}, {"deckB.eqMid", 70 / 127.0, (1.0 / 9 + 1) / 2},
        {"deckA.volume", 0.3, 0.3},      {"kivo.nothing", 0.3, 0.3},
    };
    for (const auto& [id, position, snapped] : quantized) EXPECT_DOUBLE_EQ(invoker.quantize(id, position), snapped) << id;

    invoker.setPosition(QStringLiteral("deckA.gain"), 0);
    invoker.setPosition(QStringLiteral("kivo.master"), 0.25);
    // Tempo is not among the available actions; setting it must pass without throwing.
    invoker.setPosition(QStringLiteral("deckA.tempo"), 0.9);
    invoker.turnOn(QStringLiteral("deckB.cutTreble"), {});
    invoker.turnOn(QStringLiteral("deckA.headphones"), {});
    const KivoSnapshot snapshot = rig.engine->readSnapshot();
    EXPECT_DOUBLE_EQ(snapshot.mixer.channelA.gain, -1);
    EXPECT_DOUBLE_EQ(invoker.publishedPosition(QStringLiteral("deckA.gain")), 0);
    EXPECT_DOUBLE_EQ(invoker.publishedPosition(QStringLiteral("kivo.master")), 0.25);
    // A button has no position and reads 0, whereas an id that is not known at all throws below.
    EXPECT_DOUBLE_EQ(invoker.publishedPosition(QStringLiteral("deckA.cue")), 0);
    EXPECT_TRUE(invoker.isOn(QStringLiteral("deckB.cutTreble")));
    EXPECT_TRUE(invoker.isOn(QStringLiteral("deckA.headphones")));
    EXPECT_FALSE(invoker.isOn(QStringLiteral("deckA.sync")));
    EXPECT_THROW(invoker.publishedPosition(QStringLiteral("kivo.nothing")), std::logic_error);

    // A cue release reaches the engine even when the cue is not available.
    FakeEngineControls controls(*rig.engine);
    invoker.end(QStringLiteral("deckA.cue"));
    EXPECT_EQ(controls.cueReleases(DeckId::a), 1);
}

// The two tracks must exist before the host is built, hence the function given to the rig.
TEST(ProductionKivoActionInvokerTest, TheBrowserMovesBySummedStepsAndLoadsTheSelection) {
    HubRig rig(writeTwoTracks);
    rig.writeMaps(R"({"channel":1,"message":"cc","number":9,"actionId":"kivo.listScroll","type":"relative","encoding":"offset64"},)"
                  R"({"channel":1,"message":"note","number":1,"actionId":"kivo.listUp","type":"button"},)"
                  R"({"channel":1,"message":"note","number":2,"actionId":"deckA.load","type":"button"})");
    rig.open();
    MusicLibrary& library = *rig.host->part<KivoLibraryPart>().library();
    ASSERT_TRUE(library.allowsControllerBrowsing());
    const QString first = library.allTracks()[0].path;
    const QString second = library.allTracks()[1].path;
    EXPECT_EQ(library.browserSelection(), first);
    // The burst is +1, +1 and -1, summed to one step down the list. Taken one by one the steps
    // would end on the first track, because the second +1 would stop at the last entry and the -1
    // would go back.
    rig.platform->send("c", {0xB0, 9, 65});
    rig.platform->send("c", {0xB0, 9, 65});
    rig.platform->send("c", {0xB0, 9, 63});
    rig.pump();
    EXPECT_EQ(library.browserSelection(), second);
    // 70 is +6 in offset64, far more than the two entries allow.
    rig.send({0xB0, 9, 70});
    rig.pump();
    EXPECT_EQ(library.browserSelection(), second) << "the selection stops at the last entry";
    rig.send({0x90, 1, 127});
    EXPECT_EQ(library.browserSelection(), first);
    // An action that is turned down would leave an ignored note, so the single opened note shows
    // that scrolling, list up and load were all accepted.
    rig.send({0x90, 2, 127});
    EXPECT_EQ(rig.notes(), QStringList({"midi_input_opened c#0"}));
}

}  // namespace
}  // namespace quorvalen
