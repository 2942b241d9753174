/*
 * These tests check the music clips heard in the comparison rounds, from the filter that makes
 * them to the files as written. Sine probes compare the audio filter with the calculated curve,
 * then the loop and its encoding are checked for repeatable results. The later tests read the
 * clips from the data folder beside the test program and decode them, comparing spectra with the
 * neutral clip and the stored envelope with the decoded music. The helpers at the top do no range
 * checks, so each test must confirm the length of its samples first.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cmath>
#include <numbers>

#include "clip_synthesis.h"
#include "screens/ai_alignment/models/program_envelope.h"
#include "screens/ai_alignment/services/music_working_volume_meter.h"
#include "utils/fft.h"

using namespace quorvalen;

namespace {

// The caller must keep from + count within x, and count above zero, because an empty stretch would
// divide zero by zero.
double rms(const std::vector<float>& x, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(count));
}

// A file that can't be opened gives an empty array, the same as an empty file, so the tests use
// isEmpty to tell whether a clip is there.
QByteArray readClip(const QString& asset) {
    QFile file(QDir(QCoreApplication::applicationDirPath()).filePath("data/" + asset));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Power spectrum of a Hann-windowed stretch of the samples.
std::vector<double> powerSpectrum(const std::vector<float>& x, std::size_t from, int size) {
    // The window falls to zero at the first and last sample, so cutting the music at arbitrary
    // points doesn't smear strong tones over distant bins.
    std::vector<double> windowed(std::size_t(size), 0.0);
    for (int i = 0; i < size; ++i)
        windowed[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (size - 1)));
    // A real transform of size samples has size / 2 + 1 distinct bins, from 0 Hz up to half the
    // sample rate.
    std::vector<Complex> bins(std::size_t(size / 2 + 1)), scratch(std::size_t(size / 2));
    RealFftPlan::forSize(size).forward(windowed.data(), bins.data(), scratch.data());
    std::vector<double> power(bins.size());
    // The power isn't scaled by the window or the size, so values can be compared only between
    // spectra of the same size.
    for (std::size_t k = 0; k < bins.size(); ++k) power[k] = bins[k].re * bins[k].re + bins[k].im * bins[k].im;
    return power;
}

// Sums the bins from octaves below the centre to octaves above it, both ends included. With 1/24
// at 1000 Hz that is about 972 to 1029 Hz. The size must be the one the spectrum was made with, or
// the bins map to the wrong frequencies.
double bandPower(const std::vector<double>& power, int size, double centreHz, double octaves) {
    const double binHz = double(clips::kSampleRate) / size;
    double sum = 0;
    for (std::size_t k = std::size_t(centreHz * std::pow(2, -octaves) / binHz);
         k <= std::size_t(centreHz * std::pow(2, octaves) / binHz); ++k)
        sum += power[k];
    return sum;
}

}  // namespace

TEST(ComparisonClips, FilterStageMatchesTheCurveFilterOnSineProbes) {
    for (const auto& filter : InterpolationEngineService::axisFilters())
        for (double gain : {6.0, -6.0, 1.5, -1.5})
            for (double hz : {40.0, 100.0, 320.0, 1000.0, 3000.0, 9000.0, 15000.0}) {
                // Whole cycles in the probe, so the periodic filter's output is the steady state.
                constexpr std::size_t kProbeFrames = 1 << 16;
                // Rounding to whole cycles moves the probe slightly away from hz, by at most half
                // a cycle per probe length.
                const double cycles = std::round(hz * double(kProbeFrames) / clips::kSampleRate);
                std::vector<float> probe(kProbeFrames);
                for (std::size_t i = 0; i < probe.size(); ++i)
                    probe[i] = float(0.5 * std::sin(2 * std::numbers::pi * cycles * double(i) / double(probe.size())));
                const auto out = clips::loopThroughAxis(probe, filter.axis, gain);
                // Dividing by the level of the probe cancels its 0.5 amplitude and leaves the gain
                // of the filter alone.
                const double measured = 20 * std::log10(rms(out, 0, out.size()) / rms(probe, 0, probe.size()));
                // The curve is evaluated at the frequency really played after the rounding, not at
                // hz.
                const double exact = cycles * clips::kSampleRate / double(kProbeFrames);
                EXPECT_NEAR(measured, InterpolationEngineService::filterMagnitudeDb(filter, exact, gain), 0.05)
                    << soundAxisName(filter.axis).toStdString() << " " << gain << " dB at " << hz << " Hz";
            }
}

TEST(ComparisonClips, SynthesisAndEncodingAreRepeatableAndTheLoopIsSeamless) {
    const auto a = clips::synthesizeLoop(MusicalGenre::jazz, 7);
    EXPECT_EQ(a, clips::synthesizeLoop(MusicalGenre::jazz, 7));
    // A different second argument must change the music, otherwise the equality above would also
    // hold for a generator that ignores it.
    EXPECT_NE(a, clips::synthesizeLoop(MusicalGenre::jazz, 8));
    // This has to stop the test on failure, since front, back and the 48000-sample piece below
    // rely on a filled loop.
    ASSERT_EQ(a.size(), clips::kLoopFrames);
    float peak = 0;
    for (float v : a) peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, clips::kLoopPeak, 1e-4);
    // The step across the seam is no larger than the steps inside the loop.
    float largestStep = 0;
    // The limit comes from the loop itself, so it adapts to how steep the music is. A click at the
    // seam would stand out as a step larger than this.
    for (std::size_t i = 1; i < a.size(); ++i) largestStep = std::max(largestStep, std::abs(a[i] - a[i - 1]));
    EXPECT_LE(std::abs(a.front() - a.back()), largestStep);
    const std::vector<float> shortPiece(a.begin(), a.begin() + 48000);
    const QByteArray mp3 = clips::encodeMp3(shortPiece);
    // Without this check two failed encodings, both empty, would pass as equal.
    ASSERT_FALSE(mp3.isEmpty());
    EXPECT_EQ(mp3, clips::encodeMp3(shortPiece));
}

TEST(ComparisonClips, EveryClipOfTheRoundsIsWrittenAndDecodes) {
    for (const MusicalGenre genre : {MusicalGenre::electronic, MusicalGenre::jazz}) {
        EXPECT_FALSE(readClip(MusicalGenreExtension::neutralAssetPath(genre)).isEmpty());
        for (const SoundAxisId axis : kTonalSoundAxes)
            for (const auto kind : {PreferenceVariantKind::plusStrong, PreferenceVariantKind::minusStrong,
                                    PreferenceVariantKind::plusGentle, PreferenceVariantKind::minusGentle})
                EXPECT_FALSE(readClip(MusicalGenreExtension::assetPathForVariant(genre, axis, kind)).isEmpty())
                    << MusicalGenreExtension::assetPathForVariant(genre, axis, kind).toStdString();
        // The subBass axis has no clip of its own, in line with its score being copied from bass,
        // so the lookup must lead to no data.
        EXPECT_TRUE(readClip(MusicalGenreExtension::assetPathForVariant(genre, SoundAxisId::subBass,
                                                                        PreferenceVariantKind::plusStrong))
                        .isEmpty());
    }
}

// Compares the power in a narrow band round each filter's centre with the same band of the neutral
// clip. A level change of the whole clip would shift this ratio too, so the 0.5 dB tolerance also
// limits that.
TEST(ComparisonClips, DecodedClipDiffersFromNeutralByTheFilterAtItsCentre) {
    constexpr int kSize = 1 << 18;
    constexpr std::size_t kFrom = 8192;
    for (const MusicalGenre genre : {MusicalGenre::electronic, MusicalGenre::jazz}) {
        const auto neutral = clips::decodeMp3(readClip(MusicalGenreExtension::neutralAssetPath(genre)));
        // The spectrum reads samples up to 8192 + 262144 = 270336 without a bounds check, so a
        // shorter clip must end the test here.
        ASSERT_GE(neutral.size(), kFrom + kSize);
        const auto neutralPower = powerSpectrum(neutral, kFrom, kSize);
        for (const auto& filter : InterpolationEngineService::axisFilters())
            for (const auto kind : {PreferenceVariantKind::plusStrong, PreferenceVariantKind::minusStrong,
                                    PreferenceVariantKind::plusGentle, PreferenceVariantKind::minusGentle}) {
                const QString asset = MusicalGenreExtension::assetPathForVariant(genre, filter.axis, kind);
                const auto clip = clips::decodeMp3(readClip(asset));
                // Equal lengths keep the same stretch of music under both windows and carry the
                // length check above over to this clip.
                ASSERT_EQ(clip.size(), neutral.size()) << asset.toStdString();
                const auto power = powerSpectrum(clip, kFrom, kSize);
                // Powers take 10 × log10, where the RMS levels in the sine test take 20. A gain of
                // 6 dB is a power ratio of about 3.98.
                const double measured = 10 * std::log10(bandPower(power, kSize, filter.centerHz, 1.0 / 24) /
                                                        bandPower(neutralPower, kSize, filter.centerHz, 1.0 / 24));
                EXPECT_NEAR(measured,
                            InterpolationEngineService::filterMagnitudeDb(filter, filter.centerHz, clips::gainOfKind(kind)),
                            0.5)
                    << asset.toStdString();
            }
    }
}

TEST(ComparisonClips, ElectronicNeutralServesAsTheWorkingVolumeMusicWithItsEnvelope) {
    const auto neutral = clips::decodeMp3(readClip(MusicalGenreExtension::neutralAssetPath(MusicalGenre::electronic)));
    const double seconds = double(neutral.size()) / clips::kSampleRate;
    // The comparison below reads from 20 s for 38 s, which ends at exactly 58 s.
    EXPECT_GE(seconds, 58.0);
    const auto envelope = ProgramEnvelope::fromJson(readClip(QString::fromLatin1(MusicWorkingVolumeMeter::kEnvelopeAsset)));
    EXPECT_DOUBLE_EQ(envelope.blockSeconds(), 0.1);
    // Only whole blocks count: 58.25 s of music would give 582 blocks, the last half block being
    // dropped.
    EXPECT_EQ(envelope.energies().size(), std::size_t(seconds / 0.1));
    // The envelope follows the decoded music: the played stretch matches its RMS to a hundredth of a dB.
    const double energy = envelope.energyBetween(20.0, 58.0);
    const double decoded = rms(neutral, 20 * clips::kSampleRate, 38 * clips::kSampleRate);
    // The envelope holds mean squares and rms returns a root, hence the factors 10 and 20. A
    // hundredth of a dB allows about 0.23 % difference in energy.
    EXPECT_NEAR(10 * std::log10(energy), 20 * std::log10(decoded), 0.01);
}
