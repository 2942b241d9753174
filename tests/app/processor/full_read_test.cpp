/*
 * Checks the reading of a full dump, in which the processor sends all its sections as one payload
 * cut into AT frames. Small builders assemble payloads from sections and frame them, and each test
 * changes one part to reach a certain rule. Two readers work on the same text: one takes the
 * equalizer gains of section A, the other returns the sections outside it. Those sections are then
 * read under the same rules as the separate block replies.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "screens/device_control/codec/protocol_codec.h"

using namespace quorvalen;

namespace {

const ProtocolCodec readCodec(ProcessorProfile::lumetra());

QString values(int count, const QString& value) {
    QStringList list;
    for (int i = 0; i < count; ++i) list << value;
    return list.join('!');
}

// The nine channel sections of a 10-channel processor with plain values.
QString channelSections(const QString& master = "-200") {
    // Section letters match the block requests, so E carries gains in tenths and F delays in
    // samples: -35 is -3.5 dB and 96 is 2 ms.
    return "E[" + values(10, "-35") + "]J[" + values(10, "1") + "]F[" + values(10, "96") + "]K[" + values(10, "0") +
           "]N[" + values(10, "80") + "]O[" + values(10, "24DBLKR") + "]Q[" + values(10, "5000") + "]R[" +
           values(10, "OFF") + "]X[" + master + "]";
}

// Consecutive values from -10 make order and length visible: 28 gains end at 17.
QString gains(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i) list << QString::number(i - 10);
    return list.join('!');
}

// Frames a payload the way the processor sends it: chunks behind the AT prefix, one a line.
QString framed(const QString& payload, int chunk = 17) {
    QStringList lines;
    // Cuts regardless of section borders, so names and numbers may be split between frames. The
    // last piece can be shorter, and the prefix states its real length.
    for (qsizetype at = 0; at < payload.size(); at += chunk) {
        const QString piece = payload.mid(at, chunk);
        lines << QStringLiteral("AT+LESEND=%1,").arg(piece.size()) + piece;
    }
    return lines.join('\n');
}

// Has a closing separator after the last gain and an extra section Z1, both of which the readers
// must accept.
QString standardPayload() { return "$#A[" + gains(28) + "!]" + channelSections() + "Z1[keep]#$"; }

}  // namespace

// A chunk of 3 splits most tokens, while 1000 puts the whole payload into one frame; the result
// has to be the same.
TEST(FullRead, DecodesGainsAndSectionsWhateverTheFraming) {
    for (int chunk : {3, 17, 1000}) {
        const QString text = framed(standardPayload(), chunk);
        const auto eq = readCodec.readInputEqualizer(text);
        ASSERT_TRUE(eq.value.has_value()) << eq.fault->toStdString();
        EXPECT_FALSE(eq.fault.has_value());
        ASSERT_EQ(eq.value->size(), 28u);
        EXPECT_EQ(eq.value->front(), -10);
        EXPECT_EQ(eq.value->back(), 17);
        const auto outside = readCodec.readOutsideInputEqualizer(text);
        ASSERT_TRUE(outside.value.has_value());
        // Nine channel sections and Z1; section A is left out, so the list starts with E.
        ASSERT_EQ(outside.value->size(), 10u);
        EXPECT_EQ(outside.value->front().name, "E");
        EXPECT_EQ(outside.value->back(), (FullReadSection{"Z1", "keep"}));
    }
    // Combines the deviations that are tolerated: leading NULs, no $# opener, an empty line, a
    // trailing carriage return and frame lengths that do not match their text.
    const QString tolerant = QString(2, QChar(0)) + " AT+LESEND=5,A[" + gains(31) + "]\r\n\r\nAT+LESEND=9," + channelSections() + "#$\r";
    EXPECT_EQ(readCodec.readInputEqualizer(tolerant).value->size(), 31u);
    // One gain plus 24 makes 25, the third accepted count, and an explicit plus sign is read.
    EXPECT_EQ(readCodec.readInputEqualizer(framed("A[+120!" + gains(24) + "]" + channelSections() + "#$")).value->front(),
              120);
}

// Where a text has several defects, the order of the checks decides which is named. The payload
// opening with E[1] also repeats section E, yet the wrong opening is reported. Gain cases keep a
// valid count of 28, so the value itself is the fault.
TEST(FullRead, FaultsNameTheFirstDefect) {
    const QString sections = channelSections();
    const struct {
        QString text;
        const char* fault;
    } eqCases[] = {
        {framed("$#A[" + gains(30) + "]" + sections + "#$"), "30 gains, expected 28 or 31 or 25"},
        {framed("$#A[" + gains(28) + "]" + sections), "the full read does not close with #$"},
        {framed("$#A[" + gains(28) + "]" + sections + "#$") + "\nOK", "a frame of the reply has no AT wrapper"},
        {framed("E[1]A[" + gains(28) + "]" + sections + "#$"), "the reply does not open with A[ or $#A["},
        {framed("A[" + gains(28) + "]" + sections + "$#A[" + gains(28) + "]#$"), "the full read has section A more than once"},
        {framed("A[12.5!" + gains(27) + "]" + sections + "#$"), "gain \"12.5\" is not a whole number"},
        {framed("A[-121!" + gains(27) + "]" + sections + "#$"), "gain \"-121\" is outside the contract range -120..120"},
        {framed("A[" + gains(27) + "!130]" + sections + "#$"), "gain \"130\" is outside the contract range -120..120"},
    };
    for (const auto& c : eqCases) {
        const auto result = readCodec.readInputEqualizer(c.text);
        EXPECT_FALSE(result.value.has_value());
        EXPECT_EQ(result.fault, QString::fromLatin1(c.fault));
    }
    // The payload is sound, so the refusal comes from the profile.
    EXPECT_EQ(ProtocolCodec(ProcessorProfile::corvane()).readInputEqualizer(framed(standardPayload())).fault,
              "this model has no input equalizer");

    // Each pattern removes a section up to its first closing bracket; both missing names must
    // appear in one message.
    QString withoutQX = channelSections();
    withoutQX.remove(QRegularExpression("Q\\[[^\\]]*\\]"));
    withoutQX.remove(QRegularExpression("X\\[[^\\]]*\\]"));
    EXPECT_EQ(readCodec.readOutsideInputEqualizer(framed("A[" + gains(28) + "]" + withoutQX + "#$")).fault,
              "the full read has no section Q, X");
    // The empty section A is no concern of this reader, so the repeated E is what it reports.
    EXPECT_EQ(readCodec.readOutsideInputEqualizer(framed("A[]" + sections + "E[1]#$")).fault,
              "the full read has section E more than once");
    EXPECT_EQ(readCodec.readOutsideInputEqualizer(framed(sections)).fault, "the full read does not close with #$");
}

TEST(FullRead, SectionsReadAsTheirBlocks) {
    // Dereferences without a check, so it suits only payloads this reader accepts. None of them
    // has a section A, which shows that the outside reader does not need one.
    const auto sectionsOf = [](const QString& payload) {
        return *readCodec.readOutsideInputEqualizer(framed(payload)).value;
    };
    const auto sound = sectionsOf(channelSections() + "#$");
    // The section comes back in the form of a block reply, under the header that E; would return.
    EXPECT_EQ(readCodec.blockOfSection(sound, "E"), "[100][" + values(10, "-35") + "]");
    EXPECT_EQ(readCodec.decodeFullReadMaster(sound), -20.0);
    EXPECT_FALSE(readCodec.blockSectionsFault(sound).has_value());
    const auto records = readCodec.decodeGainDelayPolarity(sound);
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 10u);
    // Joins three sections per channel: 96 samples from F are 2.0 ms, -35 from E is -3.5 dB, and 1
    // from J is true.
    EXPECT_EQ((*records)[3], (GainDelayPolarity{2.0, -3.5, true}));

    const auto twoMasters = sectionsOf(channelSections("-200!5") + "#$");
    EXPECT_FALSE(readCodec.decodeFullReadMaster(twoMasters).has_value());
    EXPECT_EQ(readCodec.blockSectionsFault(twoMasters), "section X is not there once, or not as its block read");

    // Twelve slots are as valid in a section as in a block reply.
    QString padded = channelSections();
    padded.replace("E[" + values(10, "-35") + "]", "E[" + values(12, "-35") + "]");
    EXPECT_TRUE(readCodec.blockOfSection(sectionsOf(padded + "#$"), "E").has_value());

    QString badSlope = channelSections();
    badSlope.replace("R[" + values(10, "OFF") + "]", "R[" + values(10, "12DB") + "]");
    const auto slopeSections = sectionsOf(badSlope + "#$");
    EXPECT_FALSE(readCodec.blockOfSection(slopeSections, "R").has_value());
    EXPECT_EQ(readCodec.blockSectionsFault(slopeSections), "section R is not there once, or not as its block read");
    // The bad slope in R spoils only its own section, because these records are built from E, F
    // and J.
    EXPECT_TRUE(readCodec.decodeGainDelayPolarity(slopeSections).has_value());
    EXPECT_FALSE(readCodec.blockOfSection(sound, "Z").has_value());
}
