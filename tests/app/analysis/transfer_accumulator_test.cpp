/*
 * Checks how summed pairs of spectra turn into gain, phase, coherence and an impulse response. The
 * first channel of a frame is the measurement and the second the reference, and mostly the
 * measurement is the reference times a known factor, so the expected reading follows from that
 * factor. Frames pile up in one accumulator until it is reset, and readings need at least one
 * frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "utils/phase_math.h"
#include "utils/transfer_accumulator.h"

using namespace quorvalen;

namespace {
std::vector<Complex> bins(int n, double phaseStepDeg = 37) {
    std::vector<Complex> v(n);
    // Magnitudes run 1, 2, 3 and repeat, so no bin is empty, and the turning phase shows up any
    // reading that depends on the reference's own phase.
    for (int k = 0; k < n; ++k) v[k] = Complex::polarDegrees(1.0 + k % 3, k * phaseStepDeg);
    return v;
}
std::vector<Complex> scaled(const std::vector<Complex>& v, Complex k) {
    std::vector<Complex> out;
    for (auto c : v) out.push_back(c * k);
    return out;
}
}  // namespace

TEST(TransferAccumulator, ReadsGainPhaseAndCoherence) {
    struct Case {
        Complex factor;
        double db, phase;
    };
    for (const Case& c : {Case{{1, 0}, 0.0, 0.0}, Case{{2, 0}, 6.0206, 0.0}, Case{{-1, 0}, 0.0, 180.0},
                          Case{Complex::polarDegrees(0.5, 90), -6.0206, 90.0}}) {
        TransferAccumulator acc;
        const auto y = bins(16);
        acc.addFrame(scaled(y, c.factor), y);
        // Position 2.5 lies between two bins. The factor is the same in every bin, so
        // interpolation must not change the reading.
        const auto r = acc.readAtBins({0, 2.5, 7, 15});
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(r.magnitudeDb[i], c.db, 1e-3);
            EXPECT_NEAR(std::abs(wrapDegrees(r.phaseDegrees[i] - c.phase) == 180.0 ? 0.0 : wrapDegrees(r.phaseDegrees[i] - c.phase)), 0.0, 1e-9);
            EXPECT_NEAR(r.coherence[i], 1.0, 1e-12);
        }
    }
}

TEST(TransferAccumulator, InterpolatesPhaseAcross180AndGuardsEmptyBins) {
    TransferAccumulator acc;
    const std::vector<Complex> y{{1, 0}, {1, 0}, {0, 0}, {1, 0}};
    const std::vector<Complex> x{Complex::polarDegrees(1, 170), Complex::polarDegrees(1, -170), {1, 0}, {1, 0}};
    acc.addFrame(x, y);
    // Halfway between 170 and -170 degrees a plain mean gives 0, while the short way round gives
    // 180. Bin 2 has no reference power, so it must read the floor instead of a division by zero.
    const auto r = acc.readAtBins({0.5, 2});
    EXPECT_NEAR(std::abs(r.phaseDegrees[0]), 180.0, 1e-9);
    EXPECT_EQ(r.magnitudeDb[1], -120.0);
    EXPECT_EQ(r.coherence[1], 0.0);
}

TEST(TransferAccumulator, AveragesFramesIntoCoherenceBelowOne) {
    TransferAccumulator acc;
    const auto y = bins(8);
    acc.addFrame(y, y);
    acc.addFrame(scaled(y, {-1, 0}), y);  // opposite frames cancel the cross spectrum
    // At bin 3 the magnitude is 1, so the cross spectrum sums to 1 - 1 = 0 while each channel's
    // power sums to 2. That leaves a coherence of 0.
    const auto r = acc.readAtBins({3});
    EXPECT_EQ(acc.frameCount(), 2);
    EXPECT_NEAR(r.coherence[0], 0.0, 1e-12);
}

TEST(TransferAccumulator, MisuseRaisesWithItsMessage) {
    TransferAccumulator acc;
    auto message = [](auto f) {
        try {
            f();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        // Returned when nothing is thrown, so a missing exception fails the text comparison.
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { acc.readAtBins({1}); }), "TransferAccumulator has no frame to read.");
    EXPECT_EQ(message([&] { acc.readImpulseResponse(3, 1); }), "TransferAccumulator has no frame to read.");
    EXPECT_EQ(message([&] { acc.addFrame(bins(4), bins(5)); }),
              "TransferAccumulator needs both channels on the same bins: 5 reference, 4 measurement.");
    acc.addFrame(bins(4), bins(4));
    EXPECT_EQ(message([&] { acc.addFrame(bins(8), bins(8)); }),
              "TransferAccumulator is summing frames of 4 bins and got one of 8; reset it before changing the transform.");
    // The refused frame was not counted.
    EXPECT_EQ(acc.frameCount(), 1);
    acc.reset();
    // After the reset another bin count is accepted. Three bins can be summed; only the impulse
    // response asks for a power of two.
    acc.addFrame(bins(3), bins(3));
    EXPECT_EQ(message([&] { acc.readImpulseResponse(2, 1); }),
              "The impulse response needs a transform whose length is a power of two; these frames have 3 bins.");
    EXPECT_EQ(message([] { findFirstArrival({1, 2, 3}); }),
              "findFirstArrival needs a response with a last quarter to read the noise in; this one has 3 samples.");
}

TEST(TransferAccumulator, ImpulseOfADelayPeaksAtTheDelayAndFirstArrivalFindsIt) {
    const int n = 512;
    std::vector<Complex> y(n, {1, 0}), x(n);
    // A delay of 20 samples turns bin k by -2 pi k 20 / 1024, since 512 bins stand for a transform
    // of 1024 samples.
    for (int k = 0; k < n; ++k) x[k] = Complex::polarRadians(1.0, -2.0 * std::numbers::pi * k * 20 / (2.0 * n));
    TransferAccumulator acc;
    acc.addFrame(y, y);
    const auto pulse = acc.readImpulseResponse(n - 1, 1);
    ASSERT_EQ(pulse.size(), 1024u);
    EXPECT_EQ(std::max_element(pulse.begin(), pulse.end()) - pulse.begin(), 0);
    // Without this the undelayed frame would stay in the sums and add its own peak at sample 0.
    acc.reset();
    acc.addFrame(x, y);
    const auto h = acc.readImpulseResponse(n - 1, 1);
    EXPECT_EQ(std::max_element(h.begin(), h.end()) - h.begin(), 20);
    const auto arrival = findFirstArrival(h);
    ASSERT_TRUE(arrival.index);
    // The arrival is where the pulse starts to rise, so it may come up to five samples before the
    // peak at 20, but not after it.
    EXPECT_GE(*arrival.index, 15);
    EXPECT_LE(*arrival.index, 20);
    EXPECT_GT(arrival.peakToNoise, 6.0);
}

TEST(FirstArrival, EdgeCases) {
    EXPECT_EQ(findFirstArrival({0, 0, 0, 0}).index, std::nullopt);
    // Four samples are enough: the last quarter is then the single value 0.01, which serves as the
    // noise.
    const auto four = findFirstArrival({1, 0, 0, 0.01});
    EXPECT_EQ(four.index, 0);
    // Strongest peak in the second half: no arrival, still a ratio.
    std::vector<double> late(64, 0.001);
    // This peak is in the first half, yet it is not reported, because the stronger one at 40 lies
    // past the middle at 32.
    late[5] = 1.0;
    late[40] = 2.0;
    const auto r = findFirstArrival(late);
    EXPECT_FALSE(r.index);
    EXPECT_GT(r.peakToNoise, 0.0);
}
