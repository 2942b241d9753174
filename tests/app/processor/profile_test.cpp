/*
 * Pins down the fixed table of processor models and the helpers that depend on it. Lookups by
 * model name or advertised name lead to shared profile objects, which then give the routing
 * choices and slopes valid for that model. Slope texts are normalised before they are compared or
 * labelled, and cutoff frequencies move along a grid that grows with the decade.
 */
#include <gtest/gtest.h>

#include "screens/device_control/models/processor_profile.h"

using namespace quorvalen;

namespace {
// Bound as references because the tests compare addresses; a copy would fail the pointer checks
// below.
const ProcessorProfile& corvaneProfile = ProcessorProfile::corvane();
const ProcessorProfile& lumetraProfile = ProcessorProfile::lumetra();
const ProcessorProfile& sarvikProfile = ProcessorProfile::sarvik();
}  // namespace

TEST(ProcessorProfile, ThreeModelsInFixedOrderWithTheirDifferences) {
    ASSERT_EQ(ProcessorProfile::all().size(), 3u);
    EXPECT_EQ(ProcessorProfile::all()[0], &corvaneProfile);
    EXPECT_EQ(ProcessorProfile::all()[2], &sarvikProfile);
    EXPECT_EQ(&ProcessorProfile::defaultProfile(), &sarvikProfile);
    EXPECT_EQ(corvaneProfile.modelName, "Nimbra Corvane");
    EXPECT_EQ(corvaneProfile.channels, 8);
    EXPECT_EQ(lumetraProfile.channels, 10);
    EXPECT_EQ(sarvikProfile.channels, 12);
    EXPECT_FALSE(corvaneProfile.isControllable());
    EXPECT_TRUE(lumetraProfile.isControllable());
    EXPECT_FALSE(corvaneProfile.hasInputSource);
    EXPECT_FALSE(corvaneProfile.hasRouting());
    EXPECT_FALSE(corvaneProfile.inputEqualizer.has_value());
    EXPECT_EQ(lumetraProfile.routingChoices.size(), 12u);
    EXPECT_EQ(sarvikProfile.routingChoices.size(), 15u);
    EXPECT_EQ(*lumetraProfile.inputEqualizer, InputEqualizerLayout::standard());
    EXPECT_EQ(sarvikProfile.slopes.size(), 15u);
    // Millimetres per millisecond equal metres per second, so this is about 345 m/s.
    EXPECT_NEAR(sarvikProfile.mmPerMs(), 344.99952, 1e-9);
    EXPECT_EQ(ProcessorProfile::byModelName("nimbraLumetra"), &lumetraProfile);
    // The lookup is exact and case-sensitive: a capital N already gives a null pointer, unlike the
    // matching of advertised names.
    EXPECT_EQ(ProcessorProfile::byModelName("NimbraLumetra"), nullptr);
}

// A model word may sit inside a longer word or stand anywhere in the name. "Lumetra Corvane"
// contains two and gives Corvane, so the first word in the text does not decide. No match,
// including an empty name, gives a null pointer.
TEST(ProcessorProfile, RecognisesAdvertisedNamesIgnoringCase) {
    const struct {
        const char* name;
        const ProcessorProfile* expected;
    } cases[] = {
        {"nimbra lumetraProfile 4", &lumetraProfile}, {"NIMBRA-LUMETRA", &lumetraProfile}, {"Sarvik x", &sarvikProfile},
        {"corvaneProfile", &corvaneProfile},          {"Lumetra Corvane", &corvaneProfile}, {"", nullptr},
        {"Some speaker", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessorProfile::matchAdvertisedName(c.name), c.expected) << c.name;
}

TEST(ProcessorProfile, RoutingChoicesBySourceAndWire) {
    // The custom source is not a filter: it returns the complete list of choices.
    EXPECT_EQ(sarvikProfile.routingChoicesFor(InputSource::custom), sarvikProfile.routingChoices);
    const auto optical = sarvikProfile.routingChoicesFor(InputSource::optical);
    ASSERT_EQ(optical.size(), 3u);
    EXPECT_EQ(optical[2], (RoutingChoice{InputSource::optical, "A+B", 2}));
    EXPECT_EQ(lumetraProfile.routingChoicesFor(InputSource::rca).size(), 6u);
    EXPECT_TRUE(corvaneProfile.routingChoicesFor(InputSource::rca).empty());
    // The same wire number can be valid on one model and unknown on another: 14 has no choice on
    // Lumetra but means rca E+F on Sarvik.
    EXPECT_FALSE(lumetraProfile.routingChoiceOf(14).has_value());
    EXPECT_EQ(sarvikProfile.routingChoiceOf(14), (RoutingChoice{InputSource::rca, "E+F", 14}));
    EXPECT_EQ(sarvikProfile.routingChoiceOf(8)->toString(), "RoutingChoice(rca A+B = 8)");
}

TEST(Slope, WireNormalisationAndLabels) {
    // Spaces around the text and a leading zero go, letters become capitals, and the ending EXP is
    // shortened to EX.
    EXPECT_EQ(ProcessorProfile::unpadSlopeWire(" 024dbexp "), "24DBEX");
    EXPECT_EQ(ProcessorProfile::unpadSlopeWire("012DBLKR"), "12DBLKR");
    EXPECT_EQ(ProcessorProfile::unpadSlopeWire("OFF"), "OFF");

    const Slope known = sarvikProfile.slopeFromWire("24dblkr");
    EXPECT_EQ(known.wire(), "24DBLKR");
    EXPECT_EQ(known.label(), "Linkwitz-Riley 24 dB/oct");
    EXPECT_EQ(sarvikProfile.slopeFromWire("048DBEXP").wire(), "48DBEX");
    // An unknown slope keeps its wire text, so it can be shown and sent back unchanged; the
    // leading digits still give its steepness.
    const Slope unknown = sarvikProfile.slopeFromWire("96DBXYZ");
    EXPECT_EQ(unknown.wire(), "96DBXYZ");
    EXPECT_EQ(unknown.dbPerOctave(), 96);
    EXPECT_EQ(unknown.familyLabel(), "96DBXYZ");
    const Slope empty = sarvikProfile.slopeFromWire("");
    EXPECT_EQ(empty.wire(), "");
    // An empty text is a missing value and must not pass for a filter that is switched off.
    EXPECT_FALSE(empty.isOff());

    const struct {
        const char* wire;
        const char* label;
        int db;
    } labels[] = {{"OFF", "Off", 0},
                  {"12DBEX", "Elliptic 12 dB/oct", 12},
                  {"6DBBTW", "Butterworth 6 dB/oct", 6},
                  {"18DBBES", "Bessel 18 dB/oct", 18},
                  {"DB24LKR", "Linkwitz-Riley 0 dB/oct", 0}};
    // In "DB24LKR" the ending still names the family, but the number is not at the start, so the
    // steepness reads as 0.
    for (const auto& c : labels) {
        EXPECT_EQ(Slope(c.wire).label(), c.label) << c.wire;
        EXPECT_EQ(Slope(c.wire).dbPerOctave(), c.db) << c.wire;
    }
    EXPECT_EQ(Slope("OFF").familyLabel(), "Off");
}

// The step is a tenth of the current decade, and going down from a decade's edge uses the smaller
// step below it: 100 goes up to 110 but down to 99. Values off the grid snap to the next line, so
// 104 gives 110 or 100. Input and result stay within 20 to 20000: 12.5 is first raised to 20 and
// then steps to 21. Direction 0 behaves like a step down.
TEST(SteppedCutHz, StepsByATenthOfTheDecade) {
    const struct {
        int direction;
        double from;
        double to;
    } cases[] = {{1, 100, 110},  {-1, 100, 99},     {-1, 1000, 990},    {1, 999, 1000}, {1, 25, 26},
                 {1, 19950, 20000}, {-1, 20000, 19000}, {1, 104, 110}, {-1, 104, 100}, {-1, 20, 20},
                 {1, 20000, 20000}, {1, 12.5, 21},   {0, 100, 99}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(steppedCutHz(c.direction, c.from), c.to) << c.from << " " << c.direction;
}
