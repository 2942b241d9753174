/*
 * Checks that replacing a capture's delay readings gives a changed copy, with the sampled fields
 * carried over and the original left as it was.
 */
#include <gtest/gtest.h>

#include "screens/ai_alignment/models/capture_records.h"

namespace quorvalen {
namespace {

TEST(ViaCaptureTest, NewDelayReadingsKeepEverythingElse) {
    ViaCapture capture;
    capture.id = "sub";
    capture.role = "sub";
    capture.frequenciesHz = {50.0, 100.0};
    capture.magnitudeDb = {-3.0, 0.0};
    capture.phaseDeg = {10.0, 0.0};
    capture.coherence = {0.9, 0.95};
    capture.accumulated = AccumulatedEstimate{{0.8, 0.9}, 12};
    capture.appliedDelaySeconds = 0.004;
    capture.delayReadingsSeconds = QList<std::optional<double>>{0.001};
    capture.levelSetup = {-30.0, 6.0, -24.0, std::nullopt};

    // Three readings replace one, and the empty one in the middle keeps its place, so a failed
    // reading is neither dropped nor turned into zero.
    const ViaCapture read = capture.withDelayReadings({0.002, std::nullopt, 0.0021});
    EXPECT_EQ(read.delayReadingsSeconds, (QList<std::optional<double>>{0.002, std::nullopt, 0.0021}));
    EXPECT_EQ(capture.delayReadingsSeconds, QList<std::optional<double>>{0.001}) << "the original stays";
    EXPECT_EQ(read.id, "sub");
    EXPECT_EQ(read.magnitudeDb, capture.magnitudeDb);
    EXPECT_EQ(read.accumulated->frameCount, 12);
    EXPECT_EQ(read.appliedDelaySeconds, 0.004);
    EXPECT_EQ(read.levelSetup.raiseDb, 6.0);
    // The estimate was not set on the original, and new readings alone do not fill it in.
    EXPECT_FALSE(read.estimatedDelaySeconds);
}

}  // namespace
}  // namespace quorvalen
