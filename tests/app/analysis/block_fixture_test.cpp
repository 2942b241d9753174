/*
 * Drives AnalysisBlockProcessor with seeded noise on a virtual clock and compares the last frame
 * it publishes with the numbers stored in block_fixture_data.h. lastFrame plays the audio,
 * curvesOf thins the resulting frame into named lists of doubles, and the test looks up each list
 * by name in the recorded map. When the environment variable is set, writeFixture first prints the
 * same lists as a new header, so recording and checking share one thinning and one set of names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "block_fixture_data.h"
#include "services/analysis_block_processor.h"
#include "support/virtual_scheduler.h"
#include "test_signals.h"
#include "utils/phase_math.h"

using namespace quorvalen;
namespace qt = quorvalen::testing;

namespace {

// The header holds values taken at these strides, so a change to either one needs a new recording.
constexpr int kBandStep = 6;  // recorded bands: every sixth
constexpr int kBinStep = 32;  // recorded bins: every 32nd

// The last frame of 130 blocks of 8192 points: a low-passed, delayed and noisy copy of the reference,
// 1/6-octave magnitude and complex smoothing, long windows on (every level past its coherence start).
TransferFunctionData lastFrame() {
    const int fs = 48000, n = 8192;
    qt::VirtualScheduler clock;
    TransferFunctionData last;
    // The callback writes through a reference, so last and clock are declared first and outlive
    // the processor. Each published frame replaces the one before.
    AnalysisBlockProcessor processor{clock, {nullptr, nullptr, [&](TransferFunctionData f) { last = std::move(f); }}};
    auto& s = processor.settings();
    s.mode = AnalysisMode::tfDual;
    s.referenceEnabled = true;
    s.frame.fftSize = n;
    s.frame.averagingTauSeconds = 0.5;
    s.frame.longWindowsEnabled = true;
    s.frame.magnitudeSmoothingDivisions = 6;
    s.frame.complexSmoothingDivisions = 6;
    // One whole block plus 129 steps of half a block: 8192 + 4096 x 129 = 536576 samples.
    const std::size_t length = n + static_cast<std::size_t>(n / 2) * 129;
    const auto reference = qt::whiteNoise(length, 31);
    const auto noise = qt::whiteNoise(length, 32, 0.03);
    auto measurement = qt::delayed(qt::Biquad::lowPass(1500, 0.9, fs).apply(reference), 24);
    for (std::size_t i = 0; i < length; ++i) measurement[i] += noise[i];
    // 960 samples per 20 ms step is real time at 48 kHz. The length is no multiple of 960, so the
    // last piece holds 896.
    for (std::size_t at = 0; at < length; at += 960) {
        const std::size_t count = std::min<std::size_t>(960, length - at);
        processor.appendCapture(measurement.data() + at, reference.data() + at, count);
        processor.runBlocks();
        clock.advance(Millis(20));
    }
    return last;
}

struct Curve {
    const char* name;
    std::vector<double> values;
    bool degrees = false;
};

std::vector<Curve> curvesOf(const TransferFunctionData& f) {
    auto bands = [](const std::vector<double>& v) {
        std::vector<double> out;
        for (std::size_t i = 0; i < v.size(); i += kBandStep) out.push_back(v[i]);
        return out;
    };
    // Real and imaginary parts alternate, so value 5 of a list is the imaginary part of bin 64.
    auto bins = [](const std::vector<Complex>& v) {
        std::vector<double> out;
        for (std::size_t k = 0; k < v.size(); k += kBinStep) out.insert(out.end(), {v[k].re, v[k].im});
        return out;
    };
    // An absent optional becomes an empty list, which the test rejects by its size and emptiness
    // checks.
    return {{"magnitudeDb", bands(f.magnitudeDb)},
            {"phaseDeg", bands(f.phaseDeg), true},
            {"instantMagnitudeDb", bands(f.instantMagnitudeDb)},
            {"instantPhaseDeg", bands(f.instantPhaseDeg), true},
            {"coherence", bands(f.coherence)},
            {"screenedCoherence", bands(f.screenedCoherence.value_or(std::vector<double>{}))},
            {"displayMagnitudeDb", bands(f.displayMagnitudeDb.value_or(std::vector<double>{}))},
            {"measurementSpectrum", bins(f.measurementSpectrum.value_or(std::vector<Complex>{}))},
            {"referenceSpectrum", bins(f.referenceSpectrum.value_or(std::vector<Complex>{}))}};
}

// Writes the recorded header from the current code (QUORVALEN_WRITE_BLOCK_FIXTURE=path).
void writeFixture(const char* path, const std::vector<Curve>& curves) {
    FILE* out = std::fopen(path, "w");
    // A failed open leaves only this function; the calling test goes on to its comparison.
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "#pragma once\n\n#include <map>\n#include <string>\n#include <vector>\n\n");
    std::fprintf(out, "// Recorded outputs of the block in block_fixture_test.cpp (hex literals, exact).\n");
    std::fprintf(out, "inline const std::map<std::string, std::vector<double>>& recordedBlockCurves() {\n");
    std::fprintf(out, "    static const std::map<std::string, std::vector<double>> curves{\n");
    for (const auto& c : curves) {
        std::fprintf(out, "        {\"%s\", {", c.name);
        for (std::size_t i = 0; i < c.values.size(); ++i)
            std::fprintf(out, "%s%a", i == 0 ? "" : (i % 4 == 0 ? ",\n            " : ", "), c.values[i]);
        std::fprintf(out, "}},\n");
    }
    std::fprintf(out, "    };\n    return curves;\n}\n");
    std::fclose(out);
}

}  // namespace

// The block's outputs stay those recorded from an earlier build, within 1e-12 relative (absolute
// below magnitude 1; phases compared on the circle).
TEST(BlockFixture, OutputsMatchTheRecordedBlock) {
    const auto curves = curvesOf(lastFrame());
    // The comparison below still uses the header compiled into this binary, so a fresh recording
    // counts only after a rebuild.
    if (const char* path = std::getenv("QUORVALEN_WRITE_BLOCK_FIXTURE")) writeFixture(path, curves);
    const auto& recorded = recordedBlockCurves();
    for (const auto& c : curves) {
        SCOPED_TRACE(c.name);
        const auto it = recorded.find(c.name);
        ASSERT_NE(it, recorded.end());
        const auto& want = it->second;
        ASSERT_EQ(c.values.size(), want.size());
        ASSERT_FALSE(want.empty());
        for (std::size_t i = 0; i < want.size(); ++i) {
            // On the circle 179.9 and -179.9 degrees differ by 0.2, not by 359.8.
            const double diff = c.degrees ? wrapDegrees(c.values[i] - want[i]) : c.values[i] - want[i];
            EXPECT_LE(std::abs(diff), 1e-12 * std::max({std::abs(want[i]), std::abs(c.values[i]), 1.0}))
                << i << ": " << c.values[i] << " recorded " << want[i];
        }
    }
}
