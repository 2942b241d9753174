/*
 * Turns a recorded sweep into a magnitude curve by convolving it with an inverse kernel, which
 * gathers the sweep into a short peak at its arrival. The played sweep goes through the same
 * kernel and gives the reference for both level and timing. Equal windows are cut around the two
 * peaks, and a third is cut from a quieter stretch where there is room for it. Their spectra are
 * then compared band by band to give level, signal-to-noise ratio and confidence.
 */
#include "screens/ai_alignment/services/sweep_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "utils/fft.h"
#include "utils/spectrum_math.h"

namespace quorvalen {

// Gives 1 for n of 1 or less, and 8192 for 5000. n must not exceed 2^30, or the result would not
// fit an int.
int nextPowerOfTwo(long long n) {
    long long size = 1;
    while (size < n) size <<= 1;
    return int(size);
}

namespace {

double dbfs(double linear) { return linear > 1e-12 ? 20.0 * std::log10(linear) : -120.0; }

// |FFT| of the window padded to size, bins 0 .. size/2 - 1.
std::vector<double> magnitudeSpectrum(const std::vector<double>& window, int size) {
    // The window must not be longer than size, since the copy below does not check. analyzeSweep
    // picks size as a power of two no smaller than the window.
    std::vector<double> padded(std::size_t(size), 0.0);
    std::copy(window.begin(), window.end(), padded.begin());
    // A real transform yields size/2 + 1 bins; the last one, at half the sample rate, is left out
    // of the result.
    std::vector<Complex> bins(static_cast<std::size_t>(size / 2 + 1));
    std::vector<Complex> scratch(static_cast<std::size_t>(size / 2));
    RealFftPlan::forSize(size).forward(padded.data(), bins.data(), scratch.data());
    std::vector<double> magnitude(static_cast<std::size_t>(size / 2));
    for (int i = 0; i < size / 2; ++i) magnitude[i] = bins[i].magnitude();
    return magnitude;
}

// RMS of the bins inside the band around f, or the spectrum interpolated at f when none falls inside.
double bandValue(const std::vector<double>& spectrum, double f, double u, double binWidth) {
    const long long count = (long long)spectrum.size();
    // With 1200 bands from 20 to 20000 Hz and bins 2.93 Hz wide, the band at 1000 Hz takes bins
    // 341 and 342. The band at 20 Hz gets first = 7 and last = 6, so it holds no bin and is
    // interpolated between bins 6 and 7.
    const long long first = (long long)std::ceil(f / u / binWidth);
    const long long last = (long long)std::floor(f * u / binWidth);
    if (first <= last && first >= 0 && last < count) {
        double sum = 0.0;
        for (long long i = first; i <= last; ++i) sum += spectrum[i] * spectrum[i];
        return std::sqrt(sum / double(last - first + 1));
    }
    const double p = f / binWidth;
    const long long i = (long long)std::floor(p);
    if (i < 0 || i + 1 >= count) return 0.0;
    return spectrum[i] + (spectrum[i + 1] - spectrum[i]) * (p - double(i));
}

long long argMaxAbs(const std::vector<double>& data, long long from, long long to) {
    long long best = from;
    // Starting below zero lets an all-zero range return its first index. Among equal values the
    // earliest wins, and an empty range returns from.
    double bestValue = -1.0;
    for (long long i = from; i < to; ++i) {
        const double value = std::abs(data[i]);
        if (value > bestValue) {
            bestValue = value;
            best = i;
        }
    }
    return best;
}

}  // namespace

std::optional<SweepAnalysis> analyzeSweep(const SweepAnalysisConfig& config, const std::vector<double>& recorded,
                                          const SweepSignal& sweep) {
    const int fs = sweep.sampleRate;
    const long long n = (long long)recorded.size();
    // Bounded by the samples present, so that the reads from sweep.samples below stay in range.
    const long long ls = std::min<long long>(sweep.sweepSampleCount(), (long long)sweep.samples.size());
    if (fs <= 0 || ls <= 0 || n < ls / 2) return std::nullopt;

    // Condition the recording.
    double mean = 0.0;
    for (double x : recorded) mean += x;
    mean /= double(std::max<long long>(n, 1));
    double peak = 0.0, sumSquares = 0.0;
    int clippedSamples = 0;

    // Convolving n samples with ls gives n + ls - 1, and a smaller transform would wrap the end
    // onto the beginning. For n = 288000 and ls = 240000, the sum 528000 gives 1048576.
    const int size = nextPowerOfTwo(std::max(n, ls) + ls);
    const RealFftPlan& plan = RealFftPlan::forSize(size);
    const std::size_t binCount = std::size_t(size / 2 + 1);
    std::vector<double> buffer(static_cast<std::size_t>(size), 0.0);

    // Inverse kernel: the time-reversed sweep with its energy slope undone.
    const double slope = std::log(sweep.endHz / sweep.startHz) / sweep.durationSeconds;
    double largest = 0.0;
    for (long long i = 0; i < ls; ++i) {
        buffer[i] = sweep.samples[ls - 1 - i] * std::exp(-(double(i) / fs) * slope);
        largest = std::max(largest, std::abs(buffer[i]));
    }
    // The scale cancels out later because both responses use this kernel. The test avoids dividing
    // by zero for a silent sweep.
    if (largest > 0.0)
        for (long long i = 0; i < ls; ++i) buffer[i] /= largest;
    std::vector<Complex> kernelBins(binCount), bins(binCount), scratch(static_cast<std::size_t>(size / 2));
    plan.forward(buffer.data(), kernelBins.data(), scratch.data());

    // Measured response h: the recording through the kernel; reference response o: the sweep through it.
    std::fill(buffer.begin(), buffer.end(), 0.0);
    for (long long i = 0; i < n; ++i) {
        // The mean is removed first, so peak, clipping and RMS are measured without a constant
        // offset.
        const double x = recorded[i] - mean;
        const double magnitude = std::abs(x);
        peak = std::max(peak, magnitude);
        if (magnitude >= config.clipThreshold) ++clippedSamples;
        sumSquares += x * x;
        buffer[i] = x;
    }
    plan.forward(buffer.data(), bins.data(), scratch.data());
    for (std::size_t k = 0; k < binCount; ++k) bins[k] = bins[k] * kernelBins[k];
    std::vector<double> h(static_cast<std::size_t>(size));
    plan.inverse(bins.data(), h.data());

    std::fill(buffer.begin(), buffer.end(), 0.0);
    std::copy(sweep.samples.begin(), sweep.samples.begin() + ls, buffer.begin());
    plan.forward(buffer.data(), bins.data(), scratch.data());
    for (std::size_t k = 0; k < binCount; ++k) bins[k] = bins[k] * kernelBins[k];
    // Reuses the buffer's memory for the reference response. The sweep it held has already been
    // transformed into bins.
    std::vector<double>& o = buffer;
    plan.inverse(bins.data(), o.data());
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<Complex>().swap(kernelBins);
    std::vector<Complex>().swap(bins);
    std::vector<Complex>().swap(scratch);

    const long long t = std::min<long long>(size, 2 * ls - 1);
    const long long v = argMaxAbs(o, 0, t);
    const long long pre = roundHalfAway(config.preWindowSeconds * fs);
    const long long lo = std::max(v - pre, 0LL);
    // Only this much of h comes from the convolution; the rest is padding.
    const long long valid = std::min<long long>(size, n + ls - 1);
    // The arrival is sought from just before the reference peak to the largest allowed latency
    // after it.
    const long long hi = std::min(valid, v + roundHalfAway(config.maxLatencySeconds * fs));
    if (lo >= hi) return std::nullopt;
    const long long arrival = argMaxAbs(h, lo, hi);
    const long long a = std::max(arrival - pre, 0LL);
    // Limited by the configured length and by what remains of h and of o. At 48000 Hz the full
    // length is 960 + 14400 = 15360 samples.
    const long long w = std::min({pre + roundHalfAway(config.irWindowSeconds * fs), valid - a, t - lo});
    if (w < 64) return std::nullopt;

    std::vector<double> taper(std::size_t(w), 1.0);
    // Each slope takes at most half the window, so the two cannot overlap. A length of zero skips
    // its loop, and with it the division.
    const long long rise = std::min(roundHalfAway(config.riseSeconds * fs), w / 2);
    const long long fall = std::min(roundHalfAway(config.fallSeconds * fs), w / 2);
    for (long long i = 0; i < rise; ++i) taper[i] = 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(rise));
    for (long long i = 0; i < fall; ++i)
        taper[w - 1 - i] = 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(fall));

    std::vector<double> measured(static_cast<std::size_t>(w)), reference(static_cast<std::size_t>(w));
    for (long long k = 0; k < w; ++k) {
        measured[k] = h[a + k] * taper[k];
        reference[k] = o[lo + k] * taper[k];
    }
    const long long gap = roundHalfAway(config.noiseGapSeconds * fs);
    std::optional<std::vector<double>> noise;
    long long noiseStart = -1;
    // Noise is taken after the arrival window if a gap and a whole further window fit, otherwise
    // before it, otherwise not at all. At 48000 Hz the first choice needs 2 * 15360 + 7200 = 37920
    // samples from a onwards.
    if (valid >= a + 2 * w + gap) noiseStart = a + w + gap;
    else if (a - (w + gap) >= 0) noiseStart = a - w - gap;
    if (noiseStart >= 0) {
        noise.emplace(std::size_t(w));
        for (long long k = 0; k < w; ++k) (*noise)[k] = h[noiseStart + k] * taper[k];
    }

    // Short windows are padded to at least 4096 points. A window of 15360 gives 16384, or bins of
    // 2.93 Hz at 48000 Hz.
    const int spectrumSize = nextPowerOfTwo(std::max<long long>(w, 4096));
    const double binWidth = double(fs) / spectrumSize;
    const std::vector<double> measuredSpectrum = magnitudeSpectrum(measured, spectrumSize);
    const std::vector<double> referenceSpectrum = magnitudeSpectrum(reference, spectrumSize);
    std::optional<std::vector<double>> noiseSpectrum;
    if (noise) noiseSpectrum = magnitudeSpectrum(*noise, spectrumSize);

    const int bands = config.bandCount;
    const double fmin = config.minFrequencyHz;
    // Stays below half the sample rate: at 32000 Hz the upper limit becomes 15999 Hz.
    const double fmax = std::min(config.maxFrequencyHz, fs / 2.0 - 1.0);
    SweepAnalysis result;
    result.frequenciesHz = buildLogFrequencyBands(fmin, fmax, bands);
    const double q = bands > 1 ? std::pow(fmax / fmin, 1.0 / (bands - 1)) : 1.0;
    // Half a band step as a ratio, so that neighbouring bands meet without overlapping.
    const double u = std::sqrt(q);

    std::vector<double> referenceBands(static_cast<std::size_t>(std::max(bands, 0)));
    std::vector<char> inSweep(static_cast<std::size_t>(std::max(bands, 0)));
    double referencePower = 0.0;
    int referenceCount = 0;
    for (int i = 0; i < bands; ++i) {
        const double f = result.frequenciesHz[i];
        // A band counts as inside the sweep when any part of it overlaps the swept range.
        inSweep[i] = f * u >= sweep.startHz && f / u <= sweep.endHz;
        referenceBands[i] = bandValue(referenceSpectrum, f, u, binWidth);
        if (inSweep[i]) {
            referencePower += referenceBands[i] * referenceBands[i];
            ++referenceCount;
        }
    }
    const double referenceRms = referenceCount > 0 ? std::sqrt(referencePower / referenceCount) : 0.0;

    result.magnitudeDb.resize(std::size_t(std::max(bands, 0)));
    result.snrDb.assign(std::size_t(std::max(bands, 0)), 0.0);
    result.confidence.assign(std::size_t(std::max(bands, 0)), 0.0);
    double confidenceSum = 0.0;
    for (int i = 0; i < bands; ++i) {
        const double f = result.frequenciesHz[i];
        const double m = bandValue(measuredSpectrum, f, u, binWidth);
        // Outside the sweep the reference holds little energy, and dividing by it would inflate
        // the result. The RMS of the bands inside stands in for it.
        const double denominator = inSweep[i] ? referenceBands[i] : referenceRms;
        result.magnitudeDb[i] = 20.0 * std::log10(std::max(m, 1e-12) / std::max(denominator, 1e-12));
        // Bands outside the sweep keep zero SNR and confidence, yet they still count in the mean
        // below and lower it.
        if (!inSweep[i]) continue;
        // Without a noise window the band gets full confidence; noiseEstimated tells the caller
        // that this was not measured.
        if (!noiseSpectrum) {
            result.snrDb[i] = config.goodSnrDb;
            result.confidence[i] = 1.0;
        } else {
            const double floor = bandValue(*noiseSpectrum, f, u, binWidth);
            result.snrDb[i] = 20.0 * std::log10(std::max(m, 1e-12) / std::max(floor, 1e-12));
            // Rises linearly between the two limits: with 6 and 20 dB, an SNR of 13 dB gives 0.5.
            result.confidence[i] =
                std::clamp((result.snrDb[i] - config.minSnrDb) / (config.goodSnrDb - config.minSnrDb), 0.0, 1.0);
        }
        confidenceSum += result.confidence[i];
    }
    result.confidenceMean = bands > 0 ? confidenceSum / bands : 0.0;
    result.clippedSamples = clippedSamples;
    result.clipped = clippedSamples > 0;
    result.peakDbfs = dbfs(peak);
    result.rmsDbfs = dbfs(std::sqrt(sumSquares / double(std::max(n, 1LL))));
    // Measured from the reference peak, so the kernel's own delay drops out. An arrival 7200
    // samples later at 48000 Hz means 0.15 s.
    result.latencySeconds = double(arrival - v) / fs;
    result.noiseEstimated = noiseSpectrum.has_value();
    return result;
}

}  // namespace quorvalen
