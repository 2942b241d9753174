// Track analysis: tempo, beat grid and key on tracks made here with known answers, and the bad inputs
// (silence, noise, a short file, a long one, a file that is no sound).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "analysis/track_analyzer.h"
#include "analysis_fixtures.h"
#include "engine_rig.h"

namespace kivo_engine_test {
namespace {

using kivo_engine::DecodeStatus;
using kivo_engine::analysis::kAnalysisRate;
using kivo_engine::analysis::TrackAnalysis;
using kivo_engine::analysis::TrackAnalyzer;

TrackAnalysis analyse(const std::vector<float>& stereo) {
    TrackAnalyzer analyzer;
    // Blocks of an uneven size, as a decoder gives them.
    for (std::size_t at = 0; at < stereo.size() / 2; at += 1153) {
        // The last block holds what is left: 3000 frames go in as 1153, 1153 and 694. Offsets into
        // the data are doubled because each frame is two floats.
        const int frames = int(std::min<std::size_t>(1153, stereo.size() / 2 - at));
        analyzer.push(stereo.data() + 2 * at, frames);
    }
    return analyzer.finish();
}

// The largest distance from a beat of the fixture to the nearest line of the grid, in seconds.
double gridMiss(const TrackAnalysis& analysis, const std::vector<double>& beats) {
    // The grid must have a value here; the tests assert that before they call this.
    const double period = 60 / analysis.grid->bpm;
    double worst = 0;
    for (const double beat : beats) {
        const double line = analysis.grid->firstBeatSeconds + std::round((beat - analysis.grid->firstBeatSeconds) / period) * period;
        worst = std::max(worst, std::abs(line - beat));
    }
    return worst;
}

const char* introName(Intro intro) {
    switch (intro) {
        case Intro::none: return "no intro";
        case Intro::pad: return "a beatless pad intro";
        case Intro::kick: return "a kick-only intro";
    }
    return "";
}

TEST(TrackAnalysisTest, TempoAndBeatGridOfClicksAndDrumPatterns) {
    struct Case {
        BeatSound sound;
        Intro intro;
    };
    // Clicks with a kick intro are left out because beatFixture applies that intro to drums only;
    // the track would equal the one without an intro.
    const Case kinds[] = {{BeatSound::clicks, Intro::none}, {BeatSound::clicks, Intro::pad}, {BeatSound::drums, Intro::none},
                          {BeatSound::drums, Intro::pad},   {BeatSound::drums, Intro::kick}};
    for (const double bpm : {70.0, 87.5, 100.0, 123.0, 128.0, 140.0, 174.0}) {
        for (const Case& kind : kinds) {
            SCOPED_TRACE(std::to_string(bpm) + " BPM, " + (kind.sound == BeatSound::clicks ? "clicks, " : "drums, ") +
                         introName(kind.intro));
            const BeatFixture fixture = beatFixture(bpm, kind.sound, kind.intro, 24, kAnalysisRate);
            const TrackAnalysis analysis = analyse(fixture.stereo);
            ASSERT_EQ(analysis.status, DecodeStatus::loaded);
            ASSERT_TRUE(analysis.grid.has_value());
            EXPECT_NEAR(analysis.grid->bpm, bpm, 0.5);
            // Much stricter on tempo than the check above: at 128 BPM a grid 0.5 BPM too fast,
            // right on the first beat, would be about 93 ms off by the last one, 51 beats later.
            EXPECT_LE(gridMiss(analysis, fixture.beats), 0.010);
            EXPECT_NEAR(analysis.lengthSeconds, 24.0, 1e-9);
        }
    }
}

TEST(TrackAnalysisTest, KeyOfChordProgressionsInAllTwentyFourKeys) {
    int right = 0;
    std::string wrong;
    for (int key = 0; key < 24; ++key) {
        // Twelve seconds at a second a chord play the four-chord cadence three times.
        const TrackAnalysis analysis = analyse(chordProgression(key, 12, kAnalysisRate));
        // The analyzer must number keys as chordProgression does, 0 to 11 major and 12 to 23
        // minor. A wrong entry such as 9->21 means A major was taken for A minor.
        if (analysis.key == key) ++right;
        else wrong += " " + std::to_string(key) + "->" + std::to_string(analysis.key);
    }
    // Up to two keys may be missed; the message then lists each miss.
    EXPECT_GE(right, 22) << "wrong:" << wrong;
}

TEST(TrackAnalysisTest, SilenceNoiseAndAShortTrackHaveNoTempoOrKey) {
    FixtureNoise noise;
    std::vector<float> white(std::size_t(20 * kAnalysisRate) * 2);
    // The generator starts from a fixed seed, so every run analyses the same noise. Successive
    // values go to left and right, which makes the two channels differ.
    for (float& v : white) v = 0.3f * noise.next();
    // Only four clicks fit, at 0, 0.5, 1 and 1.5 s, as beatFixture places no beat in the last 0.05
    // s.
    const BeatFixture shortClicks = beatFixture(120, BeatSound::clicks, Intro::none, 2, kAnalysisRate);
    struct Case {
        const char* name;
        std::vector<float> stereo;
        double seconds;
    };
    const Case cases[] = {{"silence", std::vector<float>(std::size_t(20 * kAnalysisRate) * 2, 0.0f), 20},
                          {"white noise", white, 20},
                          {"two seconds of clicks", shortClicks.stereo, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackAnalysis analysis = analyse(c.stereo);
        EXPECT_EQ(analysis.status, DecodeStatus::loaded);
        // The message is evaluated only if the expectation fails, which is when a grid exists, so
        // the dereference never meets an empty optional.
        EXPECT_FALSE(analysis.grid.has_value()) << analysis.grid->bpm;
        EXPECT_EQ(analysis.key, -1);
        EXPECT_NEAR(analysis.lengthSeconds, c.seconds, 1e-9);
        // A hundred columns a second: 2000 for the twenty-second tracks and 200 for the short one.
        EXPECT_EQ(analysis.waveColumns.size(), std::size_t(c.seconds * 100));
    }
}

TEST(TrackAnalysisTest, ASteadyToneOrOneLoneHitHasNoTempo) {
    // A negative hitAt gives the plain tone.
    const auto tone = [](double seconds, double hitAt) {
        std::vector<float> stereo(std::size_t(seconds * kAnalysisRate) * 2);
        for (std::size_t i = 0; i < stereo.size() / 2; ++i) {
            const double t = double(i) / kAnalysisRate;
            float v = float(0.3 * std::sin(2 * M_PI * 440 * t));
            // The hit lasts 20 ms and decays from 0.6 to about 0.011 by its end, so cutting it off
            // there adds hardly any second edge.
            if (hitAt >= 0 && t >= hitAt && t < hitAt + 0.02) v += float(0.6 * std::exp(-(t - hitAt) * 200));
            stereo[2 * i] = stereo[2 * i + 1] = v;
        }
        return stereo;
    };
    struct Case {
        const char* name;
        std::vector<float> stereo;
    };
    const Case cases[] = {{"a steady tone, a minute long", tone(60, -1)},
                          {"a steady tone with one hit in it", tone(30, 11.3)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackAnalysis analysis = analyse(c.stereo);
        EXPECT_EQ(analysis.status, DecodeStatus::loaded);
        EXPECT_FALSE(analysis.grid.has_value()) << analysis.grid->bpm;
    }
}

TEST(TrackAnalysisTest, WaveColumnsHoldEachHundredthsPeak) {
    // A tenth of a second at 0.5 from 1.00 s, the rest silent; the last column is short.
    std::vector<float> stereo(std::size_t(kAnalysisRate * 2.005) * 2, 0.0f);
    // Only the right channel is written, alternating 0.25 and -0.5. A column of 0.5 therefore
    // shows that the peak covers both channels and ignores the sign.
    for (int i = 0; i < kAnalysisRate / 10; ++i) stereo[2 * (kAnalysisRate + i) + 1] = (i % 2 ? -0.5f : 0.25f);
    const TrackAnalysis analysis = analyse(stereo);
    // 2.005 s make 200 full columns and a half-filled one, which must still be counted.
    ASSERT_EQ(analysis.waveColumns.size(), 201u);
    for (std::size_t c = 0; c < analysis.waveColumns.size(); ++c)
        EXPECT_FLOAT_EQ(analysis.waveColumns[c], c >= 100 && c < 110 ? 0.5f : 0.0f) << c;
}

TEST(TrackAnalysisTest, FilesDecodeAndAnalyseFromTheirOwnRate) {
    TempFolder folder;
    const BeatFixture fixture = beatFixture(128, BeatSound::drums, Intro::none, 20, 44100);
    const std::string drums = folder.file("drums.wav");
    writeWav(drums, fixture.stereo, 2, 44100);
    std::vector<double> reports;
    // Returning true lets the analysis go on; the test of the long file returns false to stop it.
    const TrackAnalysis analysis = kivo_engine::analysis::analyzeTrackFile(drums.c_str(), [&](double done) {
        reports.push_back(done);
        return true;
    });
    ASSERT_EQ(analysis.status, DecodeStatus::loaded);
    ASSERT_TRUE(analysis.grid.has_value());
    EXPECT_NEAR(analysis.grid->bpm, 128, 0.5);
    EXPECT_LE(gridMiss(analysis, fixture.beats), 0.010);
    EXPECT_NEAR(analysis.lengthSeconds, 20, 0.001);
    ASSERT_GE(reports.size(), 50u);
    // Equal neighbours pass, so progress may repeat a value but must never go back.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 1.0);

    const std::string words = folder.file("words.mp3");
    FILE* f = std::fopen(words.c_str(), "wb");
    std::fputs("not sound at all", f);
    std::fclose(f);
    // The name ends in .mp3 but the content is plain text, so the extension alone must not make a
    // file count as readable. A missing file gives the same status.
    EXPECT_EQ(kivo_engine::analysis::analyzeTrackFile(words.c_str(), {}).status, DecodeStatus::unreadable);
    EXPECT_EQ(kivo_engine::analysis::analyzeTrackFile(folder.file("missing.wav").c_str(), {}).status, DecodeStatus::unreadable);
}

// A three-hour 16-bit WAV whose samples are a hole in the file: it takes no room on the disk.
std::string writeThreeHourWav(const TempFolder& folder) {
    const std::string path = folder.file("three-hours.wav");
    const int rate = 8000;
    // 10800 s at 8000 samples of two bytes come to 172,800,000 bytes, well within 32 bits.
    const std::uint32_t bytes = std::uint32_t(3 * 3600) * rate * 2;
    FILE* f = std::fopen(path.c_str(), "wb");
    writeWavHeader(f, 1, 1, rate, 16, bytes);
    std::fclose(f);
    // Growing the file past its 44-byte header makes the added part read as zeros, which are
    // silent samples. EXPECT is used because ASSERT returns without a value, which a function
    // returning a string cannot do.
    EXPECT_EQ(::truncate(path.c_str(), off_t(44) + bytes), 0);
    return path;
}

TEST(TrackAnalysisTest, ALongFileReportsProgressAndStopsWhenAsked) {
    TempFolder folder;
    const std::string path = writeThreeHourWav(folder);
    std::vector<double> reports;
    const TrackAnalysis analysis = kivo_engine::analysis::analyzeTrackFile(path.c_str(), [&](double done) {
        reports.push_back(done);
        // The first report at or above 0.02, 216 s into the track, asks for the stop.
        return done < 0.02;
    });
    EXPECT_EQ(analysis.status, DecodeStatus::cancelled);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GE(reports.back(), 0.02);
    // Holds only if reports come less than a hundredth of the track apart around the mark and none
    // follows much later.
    EXPECT_LT(reports.back(), 0.03) << "stopped at the first report past the mark";
}

}  // namespace
}  // namespace kivo_engine_test
