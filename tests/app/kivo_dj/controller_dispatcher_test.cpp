/*
 * Checks how MIDI events become desk actions. The dispatcher looks an event up in the controller
 * map and calls an invoker, which here records what it was asked to do; events that cannot act are
 * reported with a reason. Buttons act as holds, toggles or single presses, while faders and
 * encoders are gathered and act once per batch, after the event loop has run. The dispatcher also
 * remembers held controls and the last state a toggle asked for, so snapshots, refusals, lost
 * inputs, learning and disposal each have to update that memory correctly.
 */
#include <gtest/gtest.h>

#include "screens/kivo_dj/controllers/controller_dispatcher.h"
#include "screens/kivo_dj/controllers/soft_takeover.h"
#include "recording_invoker.h"
#include "sound_path_rig.h"

namespace quorvalen {
namespace {

using testing::settle;

// Both inputs carry the same device name but differ in their identifier, so one can be disabled by
// its stable key while the other stays in use.
const MidiInputRef kPad{QStringLiteral("Pad"), QStringLiteral("p1"), 0};
const MidiInputRef kPadTwo{QStringLiteral("Pad"), QStringLiteral("p2"), 1};

MidiEvent cc(int number, int value, const MidiInputRef& input = kPad) {
    return {input, 1, MidiKind::controlChange, number, value, std::nullopt};
}
MidiEvent note(int number, bool on, const MidiInputRef& input = kPad) {
    return {input, 1, on ? MidiKind::noteOn : MidiKind::noteOff, number, on ? 127 : 0, std::nullopt};
}
// Pitch bend has 14 bits: 0 is fully back, 8192 the centre and 16383 fully forward. The side is
// passed along with the value.
MidiEvent bend(PitchSide side) {
    const int value = side == PitchSide::back ? 0 : side == PitchSide::forward ? 16383 : 8192;
    return {kPad, 1, MidiKind::pitchBend, 0, value, side};
}
// Uses the same device name and channel 1 as the events above; a binding with another channel
// would not match them.
MidiControlId control(MidiMessage message, int number) { return {QStringLiteral("Pad"), 1, message, number}; }

// A dispatcher over a recording invoker and a map the test binds into.
struct DispatcherRig {
    // The dispatcher is declared last because it is built from the invoker and the takeover. It
    // asks for the disabled keys and the map through callbacks, so a test can change either one
    // after construction.
    testing::RecordingInvoker invoker;
    SoftTakeover takeover;
    ControllerMap map{QStringLiteral("Pad"), {}, {}};
    QSet<QString> disabled;
    QStringList ignored;
    QStringList learned;
    ControllerDispatcher dispatcher{invoker, [this](const QString& key) { return !disabled.contains(key); },
                                    [this](const QString&) { return map; }, takeover};

    DispatcherRig() {
        QObject::connect(&dispatcher, &ControllerDispatcher::ignored, [this](const ControllerIgnored& i) {
            // Joins reason and detail with a space, as in "ownerRefused needsConfirmation". A
            // reason without detail stands alone, as in "unavailable".
            ignored << controllerIgnoredReasonName(i.reason) + (i.detail.isEmpty() ? "" : " " + i.detail);
        });
    }
    void bind(MidiMessage message, int number, const QString& actionId, ControlType type,
              std::optional<RelativeEncoding> encoding = std::nullopt) {
        // Binding returns a changed map instead of altering the old one, so the result has to be
        // assigned back.
        map = map.bind(control(message, number), {actionId, type, encoding});
    }
    // All events are handled before the loop runs, so one call is one batch. Use separate calls
    // when fader or encoder moves must not be merged.
    void send(std::initializer_list<MidiEvent> events) {
        for (const auto& event : events) dispatcher.handle(event);
        settle();
    }
};

TEST(ControllerDispatcherTest, ButtonsActByTheirMode) {
    struct Case {
        const char* name;
        std::function<void(DispatcherRig&)> setUp;
        std::vector<MidiEvent> events;
        QStringList calls;
        QStringList ignored;
    };
    const auto cue = [](DispatcherRig& rig) { rig.bind(MidiMessage::note, 1, "deckA.cue", ControlType::button); };
    const Case cases[] = {
        {"a hold begins and ends", cue, {note(1, true), note(1, false)}, {"begin deckA.cue", "end deckA.cue"}, {}},
        {"two controls on one hold end it with the last release",
         [&](DispatcherRig& rig) {
             // Two notes drive one hold. Each press is passed on as a begin, but releasing note 1
             // while note 2 is down ends nothing; only the last release gives the single end.
             cue(rig);
             rig.bind(MidiMessage::note, 2, "deckA.cue", ControlType::button);
         },
         {note(1, true), note(2, true), note(1, false), note(2, false)},
         {"begin deckA.cue", "begin deckA.cue", "end deckA.cue"},
         {}},
        {"a release that is not held does nothing", cue, {note(1, false)}, {}, {}},
        {"a toggle pressed twice in one snapshot goes on then off",
         [](DispatcherRig& rig) { rig.bind(MidiMessage::note, 3, "deckA.play", ControlType::button); },
         {note(3, true), note(3, false), note(3, true)},
         {"on deckA.play", "off deckA.play"},
         {}},
        {"a press acts once per press",
         [](DispatcherRig& rig) { rig.bind(MidiMessage::cc, 4, "kivo.panic", ControlType::button); },
         {cc(4, 127), cc(4, 0), cc(4, 127)},
         {"begin kivo.panic", "begin kivo.panic"},
         {}},
        {"an unavailable action is reported",
         [](DispatcherRig& rig) {
             rig.bind(MidiMessage::note, 5, "deckA.loop", ControlType::button);
             rig.invoker.unavailable << "deckA.loop";
         },
         {note(5, true)},
         {},
         {"unavailable"}},
        {"an unknown action or unfitting binding is unavailable",
         [](DispatcherRig& rig) {
             // Two ways to be unavailable: an action id that does not exist, and a play action
             // bound as a position although it works as a button.
             rig.bind(MidiMessage::note, 6, "deckA.nothing", ControlType::button);
             rig.bind(MidiMessage::note, 7, "deckA.play", ControlType::position);
         },
         {note(6, true), note(7, true)},
         {},
         {"unavailable", "unavailable"}},
        {"a note bound as a position is dropped", [](DispatcherRig& rig) {
             rig.bind(MidiMessage::note, 8, "deckA.volume", ControlType::position);
         },
         {note(8, true)}, {}, {}},
        {"unmapped and disabled", [](DispatcherRig& rig) { rig.disabled << kPadTwo.stableKey(); },
         {note(9, true), {kPadTwo, 1, MidiKind::noteOn, 1, 100, std::nullopt}}, {}, {"unmapped", "disabled"}},
        {"a pitch-bend wheel nudges its deck and turns straight round",
         [](DispatcherRig& rig) { rig.bind(MidiMessage::pitchBend, 0, "deckB.nudge", ControlType::button); },
         {bend(PitchSide::forward), bend(PitchSide::forward), bend(PitchSide::back), bend(PitchSide::center)},
         {"begin deckB.nudgeForward", "end deckB.nudgeForward", "begin deckB.nudgeBack", "end deckB.nudgeBack"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, so no held control or remembered toggle state carries over to
        // the next one.
        DispatcherRig rig;
        c.setUp(rig);
        // No snapshot comes between these events. The second press of the toggle therefore has to
        // go by the state the first one asked for, which gives on and then off. In the wheel case
        // a repeated forward begins nothing new, and going straight to back first ends the forward
        // nudge.
        for (const auto& event : c.events) rig.dispatcher.handle(event);
        settle();
        EXPECT_EQ(rig.invoker.calls, c.calls);
        EXPECT_EQ(rig.ignored, c.ignored);
    }
}

TEST(ControllerDispatcherTest, TogglesReadTheDeskAgainAfterASnapshotAndForgetRefusedStates) {
    DispatcherRig rig;
    rig.bind(MidiMessage::note, 3, "deckA.play", ControlType::button);
    rig.invoker.on["deckA.play"] = true;
    rig.send({note(3, true)});
    // A snapshot drops the state the toggle remembered. The desk still reports on, so the second
    // press asks for off again; without the snapshot it would have asked for on.
    rig.dispatcher.onSnapshot();
    rig.send({note(3, true)});
    EXPECT_EQ(rig.invoker.calls, QStringList({"off deckA.play", "off deckA.play"}));

    rig.invoker.on["deckA.play"] = false;
    rig.dispatcher.onSnapshot();
    rig.send({note(3, true)});
    // Refuses the latest call, which asked for on. Had that state been kept, the next press would
    // ask for off.
    rig.invoker.refusals.back()("needsConfirmation");
    EXPECT_EQ(rig.ignored, QStringList({"ownerRefused needsConfirmation"}));
    rig.send({note(3, true)});
    EXPECT_EQ(rig.invoker.calls.last(), "on deckA.play") << "the refused state was forgotten";
    // A refusal that comes after another press leaves the newer state.
    rig.send({note(3, true)});
    // Picks the refusal of the press before the latest one, so the on is refused only after the
    // off was sent.
    rig.invoker.refusals[rig.invoker.refusals.size() - 2]("blockedAfterDrop");
    rig.send({note(3, true)});
    EXPECT_EQ(rig.invoker.calls.mid(3), QStringList({"on deckA.play", "off deckA.play", "on deckA.play"}));
}

TEST(ControllerDispatcherTest, FadersAndEncodersActOncePerBatch) {
    DispatcherRig rig;
    rig.bind(MidiMessage::cc, 7, "deckA.volume", ControlType::position);
    rig.bind(MidiMessage::cc, 8, "kivo.listScroll", ControlType::relative, RelativeEncoding::twosComplement);
    rig.bind(MidiMessage::cc, 9, "kivo.listScroll", ControlType::relative);
    rig.invoker.published["deckA.volume"] = 64 / 127.0;

    // Soft takeover must see 10 before 64 to catch and let 100 act.
    rig.send({cc(7, 10), cc(7, 64), cc(7, 100)});
    ASSERT_EQ(rig.invoker.positions.size(), 1u);
    // Three moves in one batch lead to a single position call with the last value.
    EXPECT_DOUBLE_EQ(rig.invoker.positions[0].second, 100 / 127.0);
    EXPECT_TRUE(rig.ignored.isEmpty());

    // In two's complement 1 is a step forward and 127 a step back. The first batch adds up to 1
    // and scrolls once, the second to 0 and does not scroll. Control 9 has no encoding, so its
    // move has no effect, which leaves one scroll in all.
    rig.send({cc(8, 1), cc(8, 1), cc(8, 127)});
    rig.send({cc(8, 1), cc(8, 127)});
    rig.send({cc(9, 1)});
    EXPECT_EQ(rig.invoker.scrolls, std::vector<int>({1}));

    DispatcherRig loose;
    loose.bind(MidiMessage::cc, 7, "deckA.volume", ControlType::position);
    loose.invoker.published["deckA.volume"] = 1;
    // The desk is at 1 and the fader at 10 / 127, so the takeover has not caught it and the move
    // is reported as loose.
    loose.send({cc(7, 10)});
    loose.disabled << kPad.stableKey();
    loose.dispatcher.handle(cc(7, 20));
    EXPECT_EQ(loose.ignored, QStringList({"loose", "disabled"}));
}

TEST(ControllerDispatcherTest, InputsThatGoAwayAndLearningEndHeldActions) {
    DispatcherRig rig;
    rig.bind(MidiMessage::note, 1, "deckA.cue", ControlType::button);
    rig.bind(MidiMessage::note, 2, "kivo.panic", ControlType::button);
    rig.send({note(1, true)});
    // No release event will come from an input that has gone away, so releasing its session has to
    // end the hold.
    rig.dispatcher.releaseSession(kPad.sessionInput());
    EXPECT_EQ(rig.invoker.calls, QStringList({"begin deckA.cue", "end deckA.cue"}));

    rig.invoker.calls.clear();
    rig.send({note(1, true)});
    rig.dispatcher.setLearner([&](const MidiEvent& event) { rig.learned << event.toString(); });
    // With a learner set, three of these four events reach it, and the unbound control 5 is not
    // reported as unmapped. Actions are not simply switched off: the held cue gets its end and
    // panic still works.
    rig.send({note(1, false), note(2, true), cc(5, 3), {kPad, 1, MidiKind::unsupported, 5, 0, std::nullopt}});
    EXPECT_EQ(rig.invoker.calls, QStringList({"begin deckA.cue", "end deckA.cue", "begin kivo.panic"}))
        << "the held cue still ends and the panic still fires";
    EXPECT_EQ(rig.learned.size(), 3);
    EXPECT_TRUE(rig.ignored.isEmpty());

    rig.dispatcher.clearLearner();
    rig.send({note(1, true)});
    rig.dispatcher.dispose();
    // After disposal an event neither acts nor is reported; before it, this unbound note would
    // have counted as unmapped.
    rig.dispatcher.handle(note(9, true));
    EXPECT_EQ(rig.invoker.calls.last(), "end deckA.cue") << "disposal ends every held action";
    EXPECT_TRUE(rig.ignored.isEmpty());
}

}  // namespace
}  // namespace quorvalen
