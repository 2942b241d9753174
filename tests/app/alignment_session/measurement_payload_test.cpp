/*
 * Pins the JSON that a measurement round is sent as: key names, key order, snapshot order, null
 * handling and timestamp text. The helpers build a flow state with finished captures, turn it into
 * a submission the way a sender would, and hand it to the payload builder. Tests then change one
 * thing in the state or the submission and compare the result with literal JSON. Key order can be
 * compared because ordered_json keeps insertion order, which plain nlohmann::json does not.
 */
#include <gtest/gtest.h>

#include "screens/ai_alignment/models/measurement_payload.h"

namespace quorvalen {
namespace {

using OrderedJson = nlohmann::ordered_json;
using namespace std::chrono;

// Returns the keys in document order, so a comparison fails on a moved key as well as on a missing
// or extra one.
std::vector<std::string> keysOf(const OrderedJson& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Fills a capture as an accumulating engine leaves it: 12 averages and a hold-back of 1 ms.
// Without a role argument the role stays a null QString, which the probe test expects to see as
// JSON null. The five arrays all have two points, one per frequency.
ViaCapture captureOf(const QString& id, const QString& role = {}) {
    ViaCapture capture;
    capture.id = id;
    capture.role = role;
    capture.frequenciesHz = {100.0, 200.0};
    capture.magnitudeDb = {-1.0, -2.0};
    capture.phaseDeg = {10.0, 20.0};
    capture.coherence = {0.9, 0.95};
    capture.accumulated = AccumulatedEstimate{{0.9, 0.97}, 12};
    capture.appliedDelaySeconds = 0.001;
    return capture;
}

// A round of three declared ways, each captured, in the given purpose.
AiAlignmentFlowState roundOfThree(const QString& purpose) {
    AiAlignmentFlowState state;
    state = state.copyWith({.vias = QList<AiViaConfig>{{"sub", "sub", {}, {0}}, {"mid", "mid", {}, {1}}, {"hf", "tweeter", {}, {2}}},
                            .measurementPurpose = purpose});
    // Stored out of way order: the payload follows the ways.
    state.captures = {{"hf", captureOf("hf", "tweeter")}, {"sub", captureOf("sub", "sub")}, {"mid", captureOf("mid", "mid")}};
    return state;
}

// Derives the ordered captures and the probe from the state through the same functions a test can
// call directly, and fixes the sample rate, reference and time so the expected JSON stays
// constant. The time is 1765800000123 ms after the epoch, which is 2025-12-15T12:00:00.123Z.
MeasurementSubmission submissionOf(const AiAlignmentFlowState& state) {
    MeasurementSubmission submission;
    submission.purpose = state.measurementPurpose;
    submission.wayCaptures = wayCapturesInOrder(state);
    submission.probe = probeForSubmission(state);
    submission.summed = state.summedCapture;
    submission.sampleRate = 48000;
    submission.referenceSource = "inputRight";
    submission.createdAt = system_clock::time_point(milliseconds(1765800000123));
    return submission;
}

TEST(MeasurementPayload, AFirstRoundOfTwoWays) {
    AiAlignmentFlowState state = roundOfThree("set_a");
    // With the middle way uncaptured the remaining ones are numbered without a gap: sub is
    // snapshot 0 and hf becomes 1, not 2. The mapping has to use these positions in the snapshot
    // list, not the positions of the declared ways.
    state.captures.remove("mid");
    const OrderedJson payload = buildSubmissionPayload(submissionOf(state));
    EXPECT_EQ(keysOf(payload), (std::vector<std::string>{"purpose", "export", "mapping", "allowLabelMismatch"}));
    EXPECT_EQ(payload["purpose"], "set_a");
    EXPECT_EQ(payload["allowLabelMismatch"], false);
    const OrderedJson& exported = payload["export"];
    EXPECT_EQ(keysOf(exported), (std::vector<std::string>{"formatVersion", "createdAt", "sampleRate", "engine",
                                                           "referenceSource", "snapshotCount", "snapshots"}))
        << "no microphone key while the microphone is unknown";
    EXPECT_EQ(exported["formatVersion"], 2);
    EXPECT_EQ(exported["createdAt"], "2025-12-15T12:00:00.123Z");
    EXPECT_EQ(exported["engine"], "qt");
    EXPECT_EQ(exported["snapshotCount"], 2);
    EXPECT_EQ(exported["snapshots"][0]["name"], "sub raw_isolated");
    EXPECT_EQ(exported["snapshots"][1]["name"], "hf raw_isolated");
    EXPECT_EQ(exported["snapshots"][1]["role"], "tweeter");
    EXPECT_EQ(payload["mapping"], OrderedJson::parse(R"([{"snapshotIndex": 0, "viaId": "sub", "state": "raw_isolated"},
                                                  {"snapshotIndex": 1, "viaId": "hf", "state": "raw_isolated"}])"));
}

TEST(MeasurementPayload, AProbeRoundPutsBothTakesAfterTheWays) {
    AiAlignmentFlowState state = roundOfThree("set_b");
    state.probesPolarityAfterVias = true;
    state.probeCaptures = {{ProbeTake::reference, captureOf("reference")}, {ProbeTake::flipped, captureOf("flipped")}};
    const OrderedJson payload = buildSubmissionPayload(submissionOf(state));
    const OrderedJson& snapshots = payload["export"]["snapshots"];
    // Fatal on purpose: the const indexing below has undefined behaviour past the end of the
    // array. The five are three ways plus two probe takes.
    ASSERT_EQ(snapshots.size(), 5u);
    // The purpose decides the state of the single ways: set_b gives xover_isolated here, where
    // set_a gives raw_isolated above.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(snapshots[i]["measurementState"], "xover_isolated") << i;
    EXPECT_EQ(snapshots[3]["name"], "sistema referência");
    EXPECT_EQ(snapshots[4]["name"], "sistema invertido");
    for (int i : {3, 4}) {
        EXPECT_EQ(snapshots[i]["role"], nullptr) << i;
        EXPECT_EQ(snapshots[i]["measurementState"], "summed") << i;
    }
    // Both indices are zero-based places in the snapshot list, so after ways 0 to 2 the takes are
    // 3 and 4. Of sub, mid and hf, the middle way alone is named as flipped.
    EXPECT_EQ(payload["polarityProbe"],
              OrderedJson::parse(R"({"referenceSnapshotIndex": 3, "flippedSnapshotIndex": 4, "flippedViaIds": ["mid"]})"));
    EXPECT_EQ(keysOf(payload), (std::vector<std::string>{"purpose", "export", "mapping", "polarityProbe", "allowLabelMismatch"}));
    EXPECT_EQ(payload["mapping"].size(), 3u) << "probe takes have no mapping entry";

    state.probeCaptures.remove(ProbeTake::flipped);
    EXPECT_FALSE(probeForSubmission(state)) << "one take alone is not sent as a probe";
}

TEST(MeasurementPayload, TheWholeSystemComesLastAsTheSum) {
    AiAlignmentFlowState state = roundOfThree("set_c");
    state.summedCapture = captureOf("sum");
    const OrderedJson payload = buildSubmissionPayload(submissionOf(state));
    const OrderedJson& sum = payload["export"]["snapshots"][3];
    EXPECT_EQ(sum["name"], "soma");
    EXPECT_EQ(sum["measurementState"], "summed");
    // Unlike the probe takes, the sum does get a mapping entry, under the id "sum", which is not
    // one of the declared ways.
    EXPECT_EQ(payload["mapping"][3], OrderedJson::parse(R"({"snapshotIndex": 3, "viaId": "sum", "state": "summed"})"));
}

TEST(MeasurementPayload, SnapshotFieldsFollowTheEngineThatCaptured) {
    ViaCapture interface = captureOf("sub", "sub");
    // The reading without a value must stay in the list as null; dropping it would shift later
    // readings against their repetitions.
    interface.delayReadingsSeconds = QList<std::optional<double>>{0.002, std::nullopt};
    interface.levelSetup = {-30.0, 2.0, -28.0, std::nullopt};
    const OrderedJson a = buildSnapshotPayload(interface, "sub raw_isolated", QString("sub"), "raw_isolated");
    EXPECT_EQ(keysOf(a), (std::vector<std::string>{"name", "role", "measurementState", "frequenciesHz", "magnitudeDb",
                                                    "phaseDeg", "coherence", "transferEstimator", "averageCount",
                                                    "accumulatedCoherence", "estimatedDelaySeconds",
                                                    "delayReadingsSeconds", "appliedDelaySeconds", "levelSetup"}));
    EXPECT_EQ(a["transferEstimator"], "h1_accumulated");
    EXPECT_EQ(a["averageCount"], 12);
    EXPECT_EQ(a["delayReadingsSeconds"], OrderedJson::parse("[0.002, null]"));
    EXPECT_EQ(a["appliedDelaySeconds"], 0.001);
    // Compared as text, so the order of the keys and the written form of the numbers count too:
    // -30.0 must not become -30. The missing volume is written as null instead of being left out.
    EXPECT_EQ(a["levelSetup"].dump(),
              R"({"masterFoundDb":-30.0,"raiseDb":2.0,"alignmentMasterDb":-28.0,"playbackVolume":null})");

    ViaCapture sweep = captureOf("sub", "sub");
    // Turns the capture into one of the sweep engine: no accumulated estimate, no hold-back, but a
    // report. The estimator keys must then vanish, and even a default report brings the two sweep
    // keys.
    sweep.accumulated.reset();
    sweep.appliedDelaySeconds.reset();
    sweep.repeatDeviationDb = 0.4;
    sweep.sweepReport = SweepCaptureReport{};
    const OrderedJson b = buildSnapshotPayload(sweep, "sub raw_isolated", QString("sub"), "raw_isolated");
    EXPECT_TRUE(b.contains("sweepPasses"));
    EXPECT_TRUE(b.contains("sweepSoundCheck"));
    EXPECT_FALSE(b.contains("transferEstimator"));
    EXPECT_EQ(b["repeatDeviationDb"], 0.4);
    EXPECT_EQ(b["estimatedDelaySeconds"], nullptr);
    EXPECT_EQ(b["appliedDelaySeconds"], nullptr) << "always written, null without a hold-back";
}

TEST(MeasurementPayload, AKnownMicrophoneTravelsWithTheExport) {
    // A default selection counts as unknown and gives no key. A known one writes its flags even
    // when false, as isBack shows, while the field without a value gets no key.
    MeasurementSubmission submission = submissionOf(roundOfThree("set_a"));
    submission.microphone = MicSelection{};
    EXPECT_FALSE(buildSubmissionPayload(submission)["export"].contains("microphone"));
    submission.microphone = MicSelection{"USB", "", false, "", true, std::nullopt, ""};
    EXPECT_EQ(buildSubmissionPayload(submission)["export"]["microphone"],
              OrderedJson::parse(R"({"port": "USB", "isBack": false, "isExternal": true})"));
}

// Whole milliseconds give three decimals and anything finer gives six, padded with zeros: 7 µs
// past the second is .000007. A time without a fraction still gets .000, as the epoch row shows.
TEST(MeasurementPayload, TheCreationTimeIsUtcWithMicrosecondsOnlyWhenThereAreAny) {
    const struct {
        system_clock::time_point time;
        const char* text;
    } cases[] = {
        {system_clock::time_point(milliseconds(1765800000123)), "2025-12-15T12:00:00.123Z"},
        {system_clock::time_point(microseconds(1765800000123456)), "2025-12-15T12:00:00.123456Z"},
        {system_clock::time_point(microseconds(1765800000000007)), "2025-12-15T12:00:00.000007Z"},
        {system_clock::time_point(), "1970-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(payloadTimestamp(c.time), c.text);
}

}  // namespace
}  // namespace quorvalen
