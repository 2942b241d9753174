/*
 * Checks fractional-octave smoothing, from the window around one band up to whole smoothed curves.
 * measuredRange finds the usable frequency span, centredOctaveWindow cuts a window for one band
 * inside it, and the smoothing functions average the bands that fall in that window. Two of the
 * later tests rebuild the expected means with a slow scan over the whole grid, using these same
 * two functions, so a difference points at the summing and not at the window. The cases share no
 * state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "utils/octave_smoothing.h"
#include "utils/spectrum_math.h"

using namespace quorvalen;

TEST(OctaveSmoothing, WindowStaysInsideTheMeasuredRange) {
    const auto range = std::optional<FrequencyRange>(FrequencyRange{20, 20000});
    const auto w = centredOctaveWindow(3, range, 1000);
    // A third octave reaches a factor 2^(1/6) = 1.1225 to each side: 1000 / 1.1225 = 890.9 and
    // 1000 * 1.1225 = 1122.5.
    ASSERT_TRUE(w);
    EXPECT_NEAR(w->first, 890.9, 0.05);
    EXPECT_NEAR(w->second, 1122.5, 0.05);
    // On the edge of the range the permitted ratio is 1, so the window shrinks to the centre
    // itself.
    const auto edge = centredOctaveWindow(3, range, 20);
    EXPECT_EQ(edge->first, 20.0);
    EXPECT_NEAR(edge->second, 20.0, 1e-9);
    // A full octave would reach down to 25 / 1.414 = 17.7, below the range. The lower side stops
    // at 20, a ratio of 1.25, and the upper side takes the same ratio, 25 * 1.25 = 31.25, so the
    // window stays centred on a log axis.
    const auto low = centredOctaveWindow(1, range, 25);
    EXPECT_EQ(low->first, 20.0);
    EXPECT_NEAR(low->second, 31.25, 1e-9);
    const auto top = centredOctaveWindow(1, range, 16000);
    EXPECT_EQ(top->second, 20000.0);
    EXPECT_NEAR(top->first, 16000.0 / 1.25, 1e-6);
    // A centre outside the range, a NaN centre or a missing range gives an empty optional, so
    // callers have to test it before reading the edges.
    EXPECT_FALSE(centredOctaveWindow(3, range, 10));
    EXPECT_FALSE(centredOctaveWindow(3, range, NAN));
    EXPECT_FALSE(centredOctaveWindow(3, std::nullopt, 100));
    EXPECT_FALSE(measuredRange({0, -1, NAN}, 3));
    // The count limits the scan to the first three values, so the 9 does not become the highest.
    EXPECT_EQ(measuredRange({5, 0, 3, 9}, 3)->highest, 5.0);
}

TEST(OctaveSmoothing, CombinationsOfTwoMembers) {
    // Band 100 in a 90..110 grid: its window (90.9, 110) holds 100 and 110.
    const std::vector<double> f{90, 100, 110};
    const std::vector<double> db{-40, 0, -6.02};
    // Mean of amplitudes: 0 dB is 1 and -6.02 dB is 0.5, so 20 log10(0.75) = -2.50.
    EXPECT_NEAR(applyFractionalOctaveSmoothingDb(1, f, db)[1], -2.50, 0.005);
    // Mean of powers: (1 + 0.25) / 2 = 0.625, and 10 log10(0.625) = -2.04.
    EXPECT_NEAR(applyFractionalOctaveEnergySmoothingDb(1, f, db)[1], -2.04, 0.005);
    // Mean of the dB values themselves: (0 - 6.02) / 2 = -3.01.
    EXPECT_NEAR(smoothMagnitudeForDisplay(1, f, db)[1], -3.01, 0.005);
    EXPECT_EQ(smoothMagnitudeForDisplay(1, f, db)[0], -40.0);  // the lowest band keeps its own value
    // Complex values are averaged with their phase, so two equal members in opposite phase cancel
    // to 0.
    const auto c = applyFractionalOctaveSmoothingComplex(1, f, {{5, 5}, {1, 0}, {-1, 0}});
    EXPECT_EQ(c[1], Complex(0, 0));
}

TEST(OctaveSmoothing, KeepsValuesWithoutWindowAndHonoursDivisionsAndCounts) {
    // Bands at 0 and -5 have no place on a log axis; they keep their values and must not widen the
    // range used by the others.
    const std::vector<double> f{0, 90, 100, 110, -5};
    const std::vector<double> db{7, -40, 0, -6.02, 9};
    const auto out = smoothMagnitudeForDisplay(1, f, db);
    EXPECT_EQ(out[0], 7.0);
    EXPECT_EQ(out[4], 9.0);
    EXPECT_NEAR(out[2], -3.01, 1e-9);
    EXPECT_EQ(smoothMagnitudeForDisplay(1, {0, -1}, {1, 2}), (std::vector<double>{1, 2}));
    // Zero divisions means no smoothing: the input comes back unchanged.
    EXPECT_EQ(TransferFunctionUtils::applyFractionalOctaveSmoothingDb(0, f, db), db);
    // With inputs of unequal length the result has the length of the shorter one.
    EXPECT_EQ(TransferFunctionUtils::applyFractionalOctaveSmoothingDb(3, {100, 200}, {1, 2, 3}).size(), 2u);
    EXPECT_TRUE(TransferFunctionUtils::applyFractionalOctaveSmoothingComplex(3, {}, {{1, 1}}).empty());
}

// The plan on a sorted grid must give what a scan over all bands gives, also for an unsorted grid.
TEST(OctaveSmoothing, PlanMatchesFullScanOnSortedAndShuffledGrids) {
    auto f = buildLogFrequencyBands(20000);
    std::vector<double> db(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) db[i] = 10 * std::sin(i * 0.05) - i * 0.01;
    for (int divisions : {1, 3, 6, 24}) {
        const auto smoothed = applyFractionalOctaveEnergySmoothingDb(divisions, f, db);
        const auto range = measuredRange(f, f.size());
        for (std::size_t i = 0; i < f.size(); i += 37) {
            const auto w = centredOctaveWindow(divisions, range, f[i]);
            double sum = 0;
            int n = 0;
            for (std::size_t j = 0; j < f.size(); ++j)
                if (w->first <= f[j] && f[j] <= w->second) sum += std::pow(10.0, db[j] / 10), ++n;
            // The reference averages powers, not dB, over inclusive window edges, as the energy
            // smoothing has to.
            EXPECT_NEAR(smoothed[i], 10 * std::log10(sum / n), 1e-9) << divisions << " " << i;
        }
    }
    // Reverse order: the same values band by band.
    std::vector<double> rf(f.rbegin(), f.rend()), rdb(db.rbegin(), db.rend());
    // A reversed grid is not ascending, so members can't be found by assuming sorted frequencies.
    // Band i of the original is band size - 1 - i here.
    const auto a = smoothMagnitudeForDisplay(3, f, db);
    const auto b = smoothMagnitudeForDisplay(3, rf, rdb);
    for (std::size_t i = 0; i < f.size(); i += 53) EXPECT_NEAR(a[i], b[f.size() - 1 - i], 1e-9);
}

// On the analyser's grid every band's plain and complex mean is its members' sum in order over their
// count, to the bit, whether the band is summed side by side with others or alone.
TEST(OctaveSmoothing, PlanMeansAreTheOrderedMeansOfEveryBand) {
    const auto f = buildLogFrequencyBands(20000);
    std::vector<double> v(f.size());
    std::vector<Complex> z(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) v[i] = 10 * std::sin(i * 0.05) - i * 0.01, z[i] = {v[i], std::cos(i * 0.3)};
    for (int divisions : {1, 6, 24}) {
        SCOPED_TRACE(divisions);
        OctaveSmoothingPlan plan(divisions, f.data(), f.size());
        std::vector<double> plain(f.size());
        std::vector<Complex> complex(f.size());
        plan.plainMeanDb(v.data(), plain.data());
        plan.complexMean(z.data(), complex.data());
        const auto range = measuredRange(f, f.size());
        for (std::size_t i = 0; i < f.size(); ++i) {
            const auto w = centredOctaveWindow(divisions, range, f[i]);
            double sum = 0.0;
            Complex zs;
            std::size_t n = 0;
            for (std::size_t j = 0; j < f.size(); ++j)
                if (w->first <= f[j] && f[j] <= w->second) sum += v[j], zs = zs + z[j], ++n;
            ASSERT_GT(n, 0u);
            // Exact equality is intended: floating-point addition depends on order, so a faster
            // scheme such as differences of running sums would change the last bits and fail here.
            EXPECT_EQ(plain[i], sum / static_cast<double>(n)) << i;
            EXPECT_EQ(complex[i], Complex(zs.re / n, zs.im / n)) << i;
        }
    }
}

// The energy mean from the powers of complex values (as the transfer frame takes it) is the energy mean of their
// dB, values at the -120 dB floor included, and a band without members keeps its own dB.
TEST(OctaveSmoothing, EnergyMeanOfPowersIsTheEnergyMeanOfTheirDb) {
    auto f = buildLogFrequencyBands(20000);
    f.back() = std::nan("");  // an unsorted grid: the last band has no window
    std::vector<Complex> z(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) z[i] = {std::sin(i * 0.05) * std::exp(-0.01 * i), std::cos(i * 0.3)};
    // Magnitude 1e-13 is -260 dB and 0 has no finite dB, so these bands all land on the floor.
    for (std::size_t i = 100; i < 130; ++i) z[i] = i % 3 ? Complex{1e-13, 0} : Complex{0, 0};
    z[200] = {1e-7, 0};
    const int n = static_cast<int>(f.size());
    std::vector<double> db(n), powers(n), withoutPowers(n);
    complexToDb(z.data(), n, withoutPowers.data());
    complexToDb(z.data(), n, db.data(), powers.data());
    // Asking for the powers as well must not alter the dB values.
    for (int i = 0; i < n; ++i) EXPECT_EQ(db[i], withoutPowers[i]) << i;
    EXPECT_EQ(db[101], -120.0);
    // The power is floored together with the dB, 10^(-120 / 10) = 1e-12; an unfloored power would
    // make the two energy means disagree.
    EXPECT_EQ(powers[101], 1e-12);
    for (int divisions : {1, 6, 24}) {
        SCOPED_TRACE(divisions);
        for (bool sorted : {true, false}) {
            SCOPED_TRACE(sorted);
            std::vector<double> g = f;
            // Replacing the NaN restores an ascending grid, so both kinds of grid are run with the
            // same values.
            if (sorted) g.back() = 20000;
            OctaveSmoothingPlan plan(divisions, g.data(), g.size());
            std::vector<double> want(n), got(n);
            plan.energyMeanDb(db.data(), want.data());
            // The dB values are passed along with the powers because a band without members takes
            // its result from them.
            plan.energyMeanDbOfPowers(powers.data(), db.data(), got.data());
            // The tolerance is relative above 1 dB: at -120 dB it allows 1.2e-10.
            for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], 1e-12 * std::max(1.0, std::abs(want[i]))) << i;
            if (!sorted) EXPECT_EQ(got[n - 1], db[n - 1]);
        }
    }
}
