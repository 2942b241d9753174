/*
 * Checks the values that pass from a MIDI controller to the desk: raw packets become events,
 * events become control identities, action ids resolve to catalogue entries with the controls they
 * accept, and positions go through soft takeover before they act. Tables of cases drive the
 * decoding, encoding and takeover checks, so that a failure names its packet or step. Soft
 * takeover remembers earlier values, so the order of the steps is part of what is tested; a
 * recording invoker supplies the shown value and collects the positions that acted.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <map>

#include "screens/kivo_dj/controllers/controller_maps.h"
#include "screens/kivo_dj/controllers/kivo_action_catalog.h"
#include "screens/kivo_dj/controllers/midi_event.h"
#include "screens/kivo_dj/controllers/soft_takeover.h"
#include "recording_invoker.h"

namespace quorvalen {
namespace {

// The name counts as a generic one, so identities made from this input carry the generic: prefix,
// while a name such as DJ Control stays as it is.
const MidiInputRef kUsb{QStringLiteral("USB MIDI Device"), QStringLiteral("dev-1"), 0};

// Takes ints because byte literals above 0x7F would be narrowing in a list of signed chars; the
// cast keeps the bit pattern, so 0x90 arrives as that byte.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray made;
    for (int value : values) made.append(char(value));
    return made;
}

TEST(MidiDecodingTest, PacketsDecodeToTheirFirstMessage) {
    // An absent kind means the decoder must return no event at all. That differs from unsupported,
    // where an event exists but has no control identity. Channels count from 1.
    struct Case {
        QByteArray packet;
        std::optional<MidiKind> kind;
        int channel = 1;
        int data1 = 0;
        int data2 = 0;
        std::optional<PitchSide> side;
    };
    // The low four bits of the status byte plus one give the channel, so 0x9F is channel 16, and a
    // note-on with velocity 0 decodes as a release. Pitch joins two 7-bit halves, low half first:
    // 0x7F, 0x3E is 62 * 128 + 127 = 8063. Center has slack, since 8128 still counts as center
    // while 8063 and 8385 do not. Bytes after the first message are ignored; a missing data byte,
    // a data byte with its top bit set or a packet that does not start with a channel status gives
    // nothing.
    const Case cases[] = {
        {bytes({0x90, 0x24, 0x00}), MidiKind::noteOff, 1, 36, 0},
        {bytes({0x9F, 0x24, 0x64}), MidiKind::noteOn, 16, 36, 100},
        {bytes({0x80, 0x24, 0x40}), MidiKind::noteOff, 1, 36, 64},
        {bytes({0xB0, 0x07, 0x7F, 0x90}), MidiKind::controlChange, 1, 7, 127},
        {bytes({0xE1, 0x00, 0x40}), MidiKind::pitchBend, 2, 0, 8192, PitchSide::center},
        {bytes({0xE0, 0x7F, 0x3E}), MidiKind::pitchBend, 1, 0, 8063, PitchSide::back},
        {bytes({0xE0, 0x41, 0x41}), MidiKind::pitchBend, 1, 0, 8385, PitchSide::forward},
        {bytes({0xE0, 0x40, 0x3F}), MidiKind::pitchBend, 1, 0, 8128, PitchSide::center},
        {bytes({0xC0, 0x05}), MidiKind::unsupported, 1, 5, 0},
        {bytes({0xA2, 0x05, 0x06}), MidiKind::unsupported, 3, 5, 6},
        {bytes({0xC0}), std::nullopt},
        {bytes({0xB0, 0x07}), std::nullopt},
        {bytes({0xB0, 0x07, 0x80}), std::nullopt},
        {bytes({0xF8}), std::nullopt},
        {bytes({0x40, 0x40}), std::nullopt},
        {QByteArray(), std::nullopt},
    };
    const MidiDecoder decoder;
    for (const Case& c : cases) {
        const auto event = decoder.decode(c.packet, kUsb);
        SCOPED_TRACE(c.packet.toHex().toStdString());
        // Stops the test on a mismatch, so that past the next line both optionals hold a value and
        // can be dereferenced.
        ASSERT_EQ(event.has_value(), c.kind.has_value());
        if (!event) continue;
        EXPECT_EQ(event->kind, *c.kind);
        EXPECT_EQ(event->channel, c.channel);
        EXPECT_EQ(event->data1, c.data1);
        EXPECT_EQ(event->data2, c.data2);
        EXPECT_EQ(event->pitchSide, c.side);
        EXPECT_EQ(event->input, kUsb);
    }
}

TEST(MidiDecodingTest, ControlIdentityAndInputKeys) {
    const MidiDecoder decoder;
    const auto cc = decoder.decode(bytes({0xB0, 0x07, 0x10}), kUsb);
    ASSERT_TRUE(cc);
    EXPECT_EQ(MidiControlId::of(*cc).toString(), "MidiControlId(generic:USB MIDI Device, ch1, cc 7)");
    EXPECT_EQ(cc->toString(), "MidiEvent(MidiKind.controlChange ch1 #7 = 16)");
    const auto on = decoder.decode(bytes({0x90, 0x24, 0x7F}), kUsb);
    const auto off = decoder.decode(bytes({0x80, 0x24, 0x00}), kUsb);
    // Press and release must share one identity, or a release would not belong to the control that
    // was pressed.
    EXPECT_EQ(MidiControlId::of(*on), MidiControlId::of(*off));
    // 0xC0 decodes to an event, but its unsupported kind has no control identity, so a caller has
    // to look at the kind before asking for one.
    EXPECT_THROW(MidiControlId::of(*decoder.decode(bytes({0xC0, 0x05}), kUsb)), std::invalid_argument);

    // Names are trimmed first; the prefix then marks the ones that do not tell the model. The
    // empty name gets it too, so its key is not empty.
    const std::pair<QString, QString> models[] = {
        {"DJ Control", "DJ Control"},       {"  MIDI Device ", "generic:MIDI Device"},
        {"usb audio device", "generic:usb audio device"}, {"", "generic:"},
        {" Pad ", "Pad"},
    };
    for (const auto& [name, model] : models) EXPECT_EQ(midiModelKeyOf(name), model) << name.toStdString();
    const MidiInputRef input{QStringLiteral("DJ Control"), QStringLiteral("id-7"), 0};
    // The stable key joins the name and the number, the session key the device id and the same
    // number. Two devices of one model therefore differ in the second and not in the first.
    EXPECT_EQ(input.stableKey(), "DJ Control#0");
    EXPECT_EQ(input.sessionInput(), "id-7#0");
    EXPECT_EQ(input.toString(), "MidiInputRef(DJ Control#0, id-7)");
}

TEST(KivoActionCatalogTest, HoldsTheFixedVocabulary) {
    const auto& all = KivoActionCatalog::all();
    QSet<QString> ids;
    for (const auto& action : all) ids.insert(action.id);
    // Equal counts of entries and distinct ids prove that no id occurs twice. Deck B starting at
    // index 30 fixes the order as well: an action inserted among those before it fails here.
    EXPECT_EQ(all.size(), 82);
    EXPECT_EQ(ids.size(), 82);
    EXPECT_EQ(all.first().id, "deckA.play");
    EXPECT_EQ(all[30].id, "deckB.play");
    EXPECT_EQ(all.last().id, "kivo.autoTransition");

    const KivoAction* headphones = KivoActionCatalog::byId(QStringLiteral("deckB.headphones"));
    ASSERT_NE(headphones, nullptr);
    EXPECT_EQ(headphones->scope, KivoActionScope::deckB);
    EXPECT_EQ(headphones->accepts.buttonMode, ButtonMode::toggle);
    EXPECT_EQ(KivoActionCatalog::byId(QStringLiteral("kivo.listScroll"))->name(), "listScroll");
    // Lookup takes the whole id. A missing scope, an unknown deck, a deck action under the kivo
    // scope and a trailing part all give null, so callers have to check the pointer.
    for (const char* unknown : {"play", "", "deckC.play", "kivo.play", "deckA.play.x"})
        EXPECT_EQ(KivoActionCatalog::byId(QString::fromLatin1(unknown)), nullptr) << unknown;

    // The ids are gathered in catalogue order and compared as lists, so membership and order are
    // both fixed.
    QStringList relative, pitchButtons;
    for (const auto& action : all) {
        if (action.accepts.acceptsControl(ControlType::relative, MidiMessage::cc)) relative << action.id;
        if (action.accepts.acceptsControl(ControlType::button, MidiMessage::pitchBend)) pitchButtons << action.id;
    }
    EXPECT_EQ(relative, QStringList({"deckA.nudge", "deckA.scratch", "deckB.nudge", "deckB.scratch", "kivo.listScroll"}));
    EXPECT_EQ(pitchButtons, QStringList({"deckA.nudge", "deckB.nudge"}));
    EXPECT_FALSE(KivoActionCatalog::byId("deckA.play")->accepts.acceptsControl(ControlType::position, MidiMessage::cc));
    // Type and message have to fit together: nudge takes relative over cc and a button over pitch
    // bend, but not relative over pitch bend.
    EXPECT_FALSE(KivoActionCatalog::byId("deckA.nudge")->accepts.acceptsControl(ControlType::relative,
                                                                                  MidiMessage::pitchBend));
}

TEST(RelativeEncodingTest, StepsOfEachEncoding) {
    struct Case {
        RelativeEncoding encoding;
        int value;
        int steps;
    };
    // offset64 subtracts 64, so 0 gives -64. twosComplement reads 64 and up as value - 128, so 127
    // is -1. signMagnitude takes the bit worth 64 as the sign and the rest as the size: 65 is -1,
    // and 64 is a minus zero that must give 0 steps.
    const Case cases[] = {
        {RelativeEncoding::offset64, 65, 1},        {RelativeEncoding::offset64, 63, -1},
        {RelativeEncoding::offset64, 0, -64},       {RelativeEncoding::twosComplement, 1, 1},
        {RelativeEncoding::twosComplement, 127, -1}, {RelativeEncoding::twosComplement, 64, -64},
        {RelativeEncoding::signMagnitude, 1, 1},    {RelativeEncoding::signMagnitude, 65, -1},
        {RelativeEncoding::signMagnitude, 64, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativeStepsOf(c.encoding, c.value), c.steps) << relativeEncodingName(c.encoding).toStdString() << c.value;
    // MIDI data runs from 0 to 127; the neighbours on both sides must throw and not turn into a
    // step count.
    EXPECT_THROW(relativeStepsOf(RelativeEncoding::offset64, 128), std::out_of_range);
    EXPECT_THROW(relativeStepsOf(RelativeEncoding::offset64, -1), std::out_of_range);
}

TEST(SoftTakeoverTest, CatchesOnlyAtOrAcrossTheShownValue) {
    const QString gain = QStringLiteral("deckA.gain");
    const MidiControlId knob{QStringLiteral("Pad"), 1, MidiMessage::cc, 10};
    // value sent, shown before it (number), caught afterwards, acted.
    struct Step {
        int value;
        std::optional<double> shown;  // published position; unchanged when absent
        bool caught;
        bool acted;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A shown 0.5 corresponds to 64 on the control's scale (0.5 * 127 = 63.5, rounded up). So 60
    // then 70 crosses it, while 20 then 30 stays below. With 0.9 shown, about 114, the value 80
    // loses the control and 127 crosses. In the lagging case 0.5 is a value this control itself
    // brought about earlier, so 90 must keep it caught.
    const Case cases[] = {
        {"first value at the shown gain acts", {{64, 0.5, true, true}}},
        {"a first value elsewhere waits, a crossing catches", {{60, 0.5, false, false}, {70, std::nullopt, true, true}}},
        {"moving away from below never crosses", {{20, 0.5, false, false}, {30, std::nullopt, false, false}}},
        {"the touch screen moves it away: lost, then caught again by crossing",
         {{64, 0.5, true, true}, {80, 0.9, false, false}, {127, std::nullopt, true, true}}},
        {"a lagging desk still shows an earlier value of this control",
         {{64, 0.5, true, true}, {80, std::nullopt, true, true}, {90, 0.5, true, true}}},
        {"the extremes map to 0 and 127", {{0, 0.0, true, true}, {127, 1.0, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, since remembered values from one case would otherwise decide
        // the first step of the next.
        testing::RecordingInvoker invoker;
        SoftTakeover takeover;
        for (const Step& step : c.steps) {
            if (step.shown) invoker.published[gain] = *step.shown;
            const int before = int(invoker.positions.size());
            EXPECT_EQ(takeover.apply(gain, knob, invoker, true, QStringLiteral("s#0"), step.value), step.caught)
                << step.value;
            EXPECT_EQ(int(invoker.positions.size()) - before, step.acted ? 1 : 0) << step.value;
            if (step.acted) {
                EXPECT_DOUBLE_EQ(invoker.positions.back().second, step.value / 127.0);
                // Plays the desk's part: the accepted value becomes the shown one, in the
                // invoker's own rounding, and the next step is compared with it unless it brings a
                // shown value of its own.
                invoker.published[gain] = invoker.quantize(gain, step.value / 127.0);
            }
        }
    }
}

TEST(SoftTakeoverTest, RangeBatchAndResets) {
    const QString volume = QStringLiteral("deckA.volume");
    const MidiControlId fader{QStringLiteral("Pad"), 1, MidiMessage::cc, 7};
    testing::RecordingInvoker invoker;
    invoker.published[volume] = 0;
    SoftTakeover takeover;
    // Caught by hand and not with EXPECT_THROW because the message is checked too: it has to begin
    // with the argument's name.
    try {
        takeover.apply(volume, fader, invoker, true, QStringLiteral("s#0"), 128);
        ADD_FAILURE() << "128 was taken";
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(std::string(error.what()).rfind("value", 0), 0u);
    }
    // The fourth argument says whether this is the last value of its batch. The control is caught
    // here, 0 meeting the shown 0, yet no position is sent.
    EXPECT_TRUE(takeover.apply(volume, fader, invoker, false, QStringLiteral("s#0"), 0));
    EXPECT_TRUE(invoker.positions.empty()) << "a value that is not the last of its batch does not act";

    // Resetting one input leaves the remembered values of another input of the same model.
    invoker.published[volume] = 0.5;
    // With 0.5 now shown, s#0 loses the control it had just caught, and t#0 sends its first value
    // away from it. Both now remember 0, which is below 64.
    EXPECT_FALSE(takeover.apply(volume, fader, invoker, true, QStringLiteral("s#0"), 0));
    EXPECT_FALSE(takeover.apply(volume, fader, invoker, true, QStringLiteral("t#0"), 0));
    // Makes s#0 forget its 0 while t#0 keeps its own. The same 127 then crosses for t#0 but counts
    // as a first value for s#0.
    takeover.resetSession(QStringLiteral("s#0"));
    EXPECT_TRUE(takeover.apply(volume, fader, invoker, true, QStringLiteral("t#0"), 127)) << "t#0 crosses 64";
    EXPECT_FALSE(takeover.apply(volume, fader, invoker, true, QStringLiteral("s#0"), 127)) << "s#0 starts over";
    // Resets one control of one input. Without it the move from 127 to 0 would cross 64 and catch.
    takeover.reset(QStringLiteral("t#0"), fader);
    EXPECT_FALSE(takeover.apply(volume, fader, invoker, true, QStringLiteral("t#0"), 0));
}

}  // namespace
}  // namespace quorvalen
