/*
 * Checks how ProtocolCodec reads replies, from stripping the AT wrapper to filling a whole
 * snapshot. The readers build on one another's rules: a reply is unwrapped and split into header
 * and values, then matched to the request that caused it, checked for faults and decoded. The
 * strict readers return an empty optional for a bad reply, whereas decodeSnapshot() replaces
 * unreadable or absent slots with defaults.
 */
#include <gtest/gtest.h>

#include "screens/device_control/codec/protocol_codec.h"

using namespace quorvalen;

namespace {

const ProtocolCodec repliesCodec(ProcessorProfile::lumetra());

// Builds a reply of equal slots, so block("999", 3) is [999][0!0!0]; tests vary the count to reach
// the limits of what is accepted.
QString block(const char* header, int count, const char* value = "0") {
    QStringList values;
    for (int i = 0; i < count; ++i) values << QString::fromLatin1(value);
    return QStringLiteral("[%1][%2]").arg(QLatin1String(header), values.join('!'));
}

}  // namespace

TEST(ReplyReaders, UnwrapAckAndBlocks) {
    // The number in the wrapper is not held against the text: it says 12 while six characters
    // remain once the NULs, spaces and carriage return are gone.
    EXPECT_EQ(ProtocolCodec::unwrapAt(QString(2, QChar(0)) + " AT+LESEND=12, [1][2] \r"), "[1][2]");
    EXPECT_TRUE(ProtocolCodec::isAck(" OK\r"));
    EXPECT_TRUE(ProtocolCodec::isAck("AT+LESEND=2,OK"));
    EXPECT_FALSE(ProtocolCodec::isAck("OK!"));
    // The wrapper needs its number; without it the prefix stays and the text is no
    // acknowledgement.
    EXPECT_FALSE(ProtocolCodec::isAck("AT+LESEND=,OK"));

    // Slots are trimmed, and the closing separator adds no empty fourth value.
    const auto parsed = ProtocolCodec::parseBlock("AT+LESEND=9,[100][-35! 0 !12!]");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->header, "100");
    EXPECT_EQ(parsed->values, (QStringList{"-35", "0", "12"}));
    EXPECT_TRUE(ProtocolCodec::parseBlock("[7][]")->values.isEmpty());
    // The values run to the last bracket, so a reply with several groups comes back as one odd
    // slot instead of failing.
    EXPECT_EQ(ProtocolCodec::parseBlock("[3][1][2]")->values, (QStringList{"1][2"}));
    EXPECT_FALSE(ProtocolCodec::parseBlock("[][1]").has_value());
    EXPECT_FALSE(ProtocolCodec::parseBlock("[100][1] x").has_value());
    EXPECT_FALSE(ProtocolCodec::parseBlock("OK").has_value());
}

// Tells whether a reply can belong to the request, not whether it is sound. X; and E; share header
// 100, so the number of values separates them, while K; accepts a 999 block with just 3 slots and
// leaves that defect to blockFault(). Bracketed writes expect an acknowledgement, and a; takes any
// text.
TEST(ReplyReaders, ReplyInStep) {
    const struct {
        const char* request;
        QString reply;
        bool inStep;
    } cases[] = {
        {"X;", "[100][-35]", true},
        {"E;", "[100][-35]", false},
        {"E;", block("100", 10), true},
        {"X;", block("100", 10), false},
        {"K;", block("999", 3), true},
        {"K;", block("100", 10), false},
        {"K;", "OK", false},
        {"a;", "anything", true},
        {"[100][0][-35]", " OK\r", true},
        {"[100][0][-35]", "AT+LESEND=2,OK", true},
        {"[100][0][-35]", "[100][-35]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProtocolCodec::isReplyInStep(c.request, c.reply), c.inStep) << c.request << " " << c.reply.toStdString();
}

// An empty result means no fault. Channel blocks must have 10 or 12 slots, so 9 and 11 fail. Mute,
// polarity, master and source replies get one fixed text each, whereas the others quote the
// offending slot. Frequencies may equal 20000 but not 20001, 024DBEXP passes as a slope label, and
// L; is not checked at all.
TEST(ReplyReaders, BlockFaultsNameWhatIsWrong) {
    const struct {
        const char* request;
        QString reply;
        std::optional<QString> fault;
    } cases[] = {
        {"K;", "AT+LESEND=12,[999][0!1!0!0!0!0!0!0!0!0]", std::nullopt},
        {"K;", block("999", 12), std::nullopt},
        {"K;", block("999", 9), "mute block unreadable"},
        {"K;", block("999", 10, "2"), "mute block unreadable"},
        {"J;", block("6", 11), "polarity block unreadable"},
        {"X;", "[100][1!2]", "master block unreadable"},
        {"S;", "[SRC][4]", "input source unreadable"},
        {"E;", block("100", 9), "9 slots, expected 10 or 12"},
        {"E;", "nothing", "no block in \"nothing\""},
        {"F;", block("100", 10), "header \"100\", expected \"7\""},
        {"E;", block("100", 10, "abc"), "slot \"abc\" is not a finite number"},
        {"F;", block("7", 10, "inf"), "slot \"inf\" is not a finite number"},
        {"N;", block("21", 10, "20001"), "slot \"20001\" is outside the contract range 0..20000 Hz"},
        {"Q;", block("23", 10, "-1"), "slot \"-1\" is outside the contract range 0..20000 Hz"},
        {"Q;", block("23", 10, "abc"), "slot \"abc\" is not a finite number"},
        {"N;", block("21", 12, "20000"), std::nullopt},
        {"O;", block("22", 10, "024DBEXP"), std::nullopt},
        {"R;", block("24", 10, "OFF"), std::nullopt},
        {"R;", block("24", 10, "12DB"), "slot \"12DB\" is not a slope label"},
        {"O;", block("22", 10, "1234DBLKR"), "slot \"1234DBLKR\" is not a slope label"},
        {"L;", "garbage", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(repliesCodec.blockFault(c.request, c.reply), c.fault) << c.request << " " << c.reply.toStdString();
}

TEST(ReplyReaders, MutesMasterAndSource) {
    const auto mutes = repliesCodec.decodeMutes("AT+LESEND=12,[999][0!1!0!0!0!0!0!0!0!0]");
    ASSERT_TRUE(mutes.has_value());
    ASSERT_EQ(mutes->size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ((*mutes)[i], i == 1);
    // Twelve slots are accepted, but only the profile's ten channels are returned.
    EXPECT_EQ(repliesCodec.decodePolarities(block("6", 12, "1"))->size(), 10u);
    // The same digits under the polarity header must not be read as mutes.
    EXPECT_FALSE(repliesCodec.decodeMutes(block("6", 10)).has_value());

    EXPECT_EQ(ProtocolCodec::decodeMaster("[100][-35]"), -3.5);
    EXPECT_FALSE(ProtocolCodec::decodeMaster("[100][nan]").has_value());
    EXPECT_FALSE(ProtocolCodec::decodeMaster("[7][-35]").has_value());

    EXPECT_EQ(ProtocolCodec::decodeInputSource("[SRC][3]"), InputSource::optical);
    EXPECT_EQ(ProtocolCodec::decodeInputSource("AT+LESEND=8,[SRC][2]"), InputSource::bluetooth);
    // The source must be exactly one known digit: a second value, a leading zero, an empty slot or
    // another header is refused.
    for (const char* bad : {"[SRC][4]", "[SRC][1!2]", "[SRC][02]", "[SRC][]", "[SRX][1]"})
        EXPECT_FALSE(ProtocolCodec::decodeInputSource(bad).has_value()) << bad;
}

// Each group lists one value per output channel, so index 4 of the list below is 10 and index 9 is
// 3. Values beyond the tenth and a closing separator are tolerated.
TEST(ReplyReaders, RoutingNeedsFourGroupsOfChannelValues) {
    const QString ten = "6!7!8!9!10!11!0!1!2!3";
    const auto routing = repliesCodec.decodeRouting("[3][" + ten + "][" + ten + "!5!5][" + ten + "!][" + ten + "]");
    ASSERT_TRUE(routing.has_value());
    EXPECT_EQ(routing->wireOf(InputSource::rca, 4), 10);
    EXPECT_EQ(routing->bySource.at(InputSource::rca).size(), 10u);
    EXPECT_EQ(routing->wireOf(InputSource::optical, 9), 3);
    EXPECT_FALSE(routing->wireOf(InputSource::optical, 10).has_value());

    // In order: three groups, five groups, a group of nine, a value of 123, a wrong header, and
    // text after the last bracket.
    const QStringList bad{
        "[3][" + ten + "][" + ten + "][" + ten + "]",
        "[3][" + ten + "][" + ten + "][" + ten + "][" + ten + "][" + ten + "]",
        "[3][" + ten + "][" + ten + "][" + ten + "][6!7!8!9!10!11!0!1!2]",
        "[3][" + ten + "][" + ten + "][" + ten + "][6!7!8!9!10!11!0!1!2!123]",
        "[4][" + ten + "][" + ten + "][" + ten + "][" + ten + "]",
        "[3][" + ten + "][" + ten + "][" + ten + "][" + ten + "]x",
    };
    for (const QString& reply : bad) EXPECT_FALSE(repliesCodec.decodeRouting(reply).has_value()) << reply.toStdString();
}

// The replies are short, broken or absent on purpose, and the draft must still hold ten complete
// channels. In F;, 48 samples give 1.0 ms and the unreadable x gives 0. In N;, -5 reads as 20, the
// same low limit that leaves the filter open, and 100 is kept.
TEST(ReplyReaders, DecodeSnapshotFillsWhatWasNotAsked) {
    const auto draft = repliesCodec.decodeSnapshot({
        {"E;", block("100", 10, "-35")},
        {"F;", "[7][48!x]"},
        {"N;", "[21][-5!100]"},
        {"O;", "[22][!024dbexp]"},
        {"X;", "[100][-200]"},
        {"K;", "not a block"},
    });
    ASSERT_EQ(draft.channels.size(), 10u);
    EXPECT_EQ(draft.masterGainDb, -20);
    const ChannelStateDraft& c0 = draft.channels[0];
    const ChannelStateDraft& c1 = draft.channels[1];
    EXPECT_EQ(c0.gainDb, -3.5);
    EXPECT_DOUBLE_EQ(c0.delayMs, 1.0);
    EXPECT_EQ(c1.delayMs, 0.0);
    EXPECT_EQ(c0.hpfFreqHz, 20);
    EXPECT_EQ(c1.hpfFreqHz, 100);
    EXPECT_EQ(c0.hpfSlope, "OFF");
    // The draft keeps the slope as received; toSnapshot() is what turns it into 24DBEX.
    EXPECT_EQ(c1.hpfSlope, "024dbexp");
    // Q; was not asked, so this is a default, as is the unmuted state after the unreadable K;
    // reply.
    EXPECT_EQ(c1.lpfFreqHz, 20000);
    EXPECT_FALSE(c1.muted);
    EXPECT_EQ(draft.channels[9].index, 9);

    const ProcessorSnapshot snapshot = draft.toSnapshot(ProcessorProfile::lumetra());
    EXPECT_EQ(snapshot.channel(1).hpfSlope.wire(), "24DBEX");
    // Source and routing get no default: when not asked they stay unknown.
    EXPECT_FALSE(snapshot.inputSource().has_value());
    EXPECT_FALSE(snapshot.routing().has_value());
}
