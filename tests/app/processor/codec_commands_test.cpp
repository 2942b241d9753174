/*
 * Pins the exact texts ProtocolCodec builds for writes to the processor, and how out-of-range or
 * unusable arguments are clamped or refused. Two codecs, one for each processor profile, are
 * shared by the tests and show where the profile changes the outcome. The last test covers the
 * helpers that compare a requested value with one read back and that recognise a write by its
 * shape.
 */
#include <gtest/gtest.h>

#include <limits>

#include "screens/device_control/codec/protocol_codec.h"
#include "screens/device_control/models/protocol_errors.h"

using namespace quorvalen;

namespace {
const ProtocolCodec lumetra(ProcessorProfile::lumetra());
const ProtocolCodec corvane(ProcessorProfile::corvane());
}  // namespace

// Gains go out in tenths of a dB, clamped and rounded with halves away from zero: -3.25 becomes
// -32.5 and then -33, 12 stops at 90 and -40 at -330. Master gain uses channel -1 and a lower
// floor of -530. Delays go out in samples, 48 to the millisecond, so 20 ms would be 960 but stops
// at 835.
TEST(CommandBuilders, ProduceTheWireTexts) {
    // Equalizer gains are already in tenths and are padded to three digits after any sign, so -5
    // is sent as -005. A crossover reset sends one digit per channel with a 1 at the chosen index,
    // ten digits for one profile and eight for the other.
    const struct {
        QString built;
        const char* expected;
    } cases[] = {
        {lumetra.setGain(0, -3.5), "[100][0][-35]"},
        {lumetra.setGain(3, 12), "[100][3][90]"},
        {lumetra.setGain(3, -3.25), "[100][3][-33]"},
        {lumetra.setGain(3, -40), "[100][3][-330]"},
        {lumetra.setDelay(4, 1), "[7][4][48]"},
        {lumetra.setDelay(0, 20), "[7][0][835]"},
        {lumetra.setDelay(0, -1), "[7][0][0]"},
        {lumetra.setPolarity(2, true), "[6][2][1]"},
        {lumetra.setPolarity(2, false), "[6][2][0]"},
        {lumetra.setMute(9, true), "[999][9][1]"},
        {lumetra.setHpfFreq(1, 80), "[2][1][0][80]"},
        {lumetra.setHpfFreq(1, 25000), "[2][1][0][20000]"},
        {lumetra.setLpfFreq(1, 120.5), "[2][1][2][121]"},
        {lumetra.setHpfSlope(1, Slope("12DBBTW")), "[2][1][1][12DBBTW]"},
        {lumetra.setLpfSlope(1, Slope("24DBLKR")), "[2][1][3][24DBLKR]"},
        {lumetra.setInputEqualizerGain(5, 35), "[202][-1][F5][035]"},
        {lumetra.setInputEqualizerGain(5, -120), "[202][-1][F5][-120]"},
        {lumetra.setInputEqualizerGain(5, 0), "[202][-1][F5][000]"},
        {lumetra.setInputEqualizerGain(30, -5), "[202][-1][F30][-005]"},
        {lumetra.resetCrossover(2), "[CCHRST][0010000000]"},
        {corvane.resetCrossover(0), "[CCHRST][10000000]"},
        {lumetra.setMasterGain(-20), "[100][-1][-200]"},
        {lumetra.setMasterGain(-60), "[100][-1][-530]"},
        {lumetra.setMasterGain(-12.34), "[100][-1][-123]"},
        {lumetra.setInputSource(InputSource::rca), "[SRC][1]"},
        {lumetra.setRouting(2, 7), "[3][2][7]"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, QString::fromLatin1(c.expected));
}

// Out-of-range values throw here instead of being clamped as in setGain(): gains end at 120 either
// way and bands at 30.
TEST(CommandBuilders, EqualizerWritesRefuseWhatTheLayoutCannotTake) {
    EXPECT_THROW(lumetra.setInputEqualizerGain(0, 121), RangeError);
    EXPECT_THROW(lumetra.setInputEqualizerGain(31, 0), RangeError);
    EXPECT_THROW(lumetra.setInputEqualizerGain(-1, 0), RangeError);
    try {
        lumetra.setInputEqualizerGain(0, -121);
        FAIL();
    } catch (const RangeError& e) {
        EXPECT_EQ(e.name(), "gainTenths");
    }
    // Band and gain are both valid, so the StateError comes from the profile alone.
    try {
        corvane.setInputEqualizerGain(0, 0);
        FAIL();
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Nimbra Corvane has no input equalizer");
    }
}

// NaN has no nearest limit and is refused, while infinities and huge values clamp. The clamp has
// to come before any conversion to an integer, which 1e300 would overflow.
TEST(CommandBuilders, ValuesWithoutAWireFormAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(lumetra.setGain(0, nan), RangeError);
    EXPECT_THROW(lumetra.setDelay(0, nan), RangeError);
    EXPECT_THROW(lumetra.setHpfFreq(0, nan), RangeError);
    EXPECT_THROW(lumetra.setMasterGain(nan), RangeError);
    EXPECT_EQ(lumetra.setLpfFreq(0, 1e300), "[2][0][2][20000]");
    EXPECT_EQ(lumetra.setDelay(0, std::numeric_limits<double>::infinity()), "[7][0][835]");
    EXPECT_EQ(lumetra.setGain(0, -std::numeric_limits<double>::infinity()), "[100][0][-330]");
}

TEST(CommandHelpers, AsSentComparisonsAndCommandShapes) {
    EXPECT_EQ(lumetra.delayMsToInternal(20), 835);
    // Half a sample rounds up to 1.
    EXPECT_EQ(lumetra.delayMsToInternal(1.0 / 96), 1);
    // 17.395833 ms is the 835-sample cap. The comparison takes the 960 samples asked for, so a
    // capped delay does not count as sent.
    EXPECT_FALSE(ProtocolCodec::isDelayAsSent(20, 17.395833));
    EXPECT_TRUE(ProtocolCodec::isDelayAsSent(1, 48 * ProtocolCodec::kMsPerSample));
    EXPECT_TRUE(ProtocolCodec::isMasterGainAsSent(-12.34, -12.3));
    // -12.36 rounds to -124 tenths, while the value read back is -123.
    EXPECT_FALSE(ProtocolCodec::isMasterGainAsSent(-12.36, -12.3));
    EXPECT_TRUE(ProtocolCodec::isCutFrequencyAsSent(120.4, 120));
    EXPECT_FALSE(ProtocolCodec::isCutFrequencyAsSent(120.5, 120));

    EXPECT_TRUE(ProtocolCodec::isMasterGainWrite("[100][-1][-200]"));
    EXPECT_TRUE(ProtocolCodec::isMasterGainWrite("[100][-1][0]"));
    EXPECT_FALSE(ProtocolCodec::isMasterGainWrite("[100][0][-200]"));
    // The whole text must match, so even one trailing space disqualifies it.
    EXPECT_FALSE(ProtocolCodec::isMasterGainWrite("[100][-1][-200] "));
    EXPECT_TRUE(ProtocolCodec::isInputEqualizerWrite("[202][-1][F12][-035]"));
    // Shape checks demand the three-digit padding that the builder writes.
    EXPECT_FALSE(ProtocolCodec::isInputEqualizerWrite("[202][-1][F12][35]"));
    EXPECT_FALSE(ProtocolCodec::isInputEqualizerWrite("[202][-1][12][035]"));
}
