#pragma once

#include <map>
#include <vector>

#include "screens/sound_profile/models/graphic_eq_band.h"
#include "screens/sound_profile/services/preference_engine_service.h"

namespace quorvalen {

class DeviceControlController;

enum class SoundProfileFilterKind { lowShelf, peaking, highShelf };

struct SoundProfileFilter {
    SoundAxisId axis;
    SoundProfileFilterKind kind;
    double centerHz;
    double q;
};

// Unnormalised biquad coefficients.
struct BiquadCoefficients {
    double b0, b1, b2, a0, a1, a2;
};

// Turns axis scores into a graphic-equalizer curve on a band set. Stateless.
class InterpolationEngineService {
public:
    static constexpr double kSampleRate = 48000;
    static constexpr double kGentleGainDb = 1.5;
    static constexpr int kCurrentSchemaVersion = 4;
    // The tonal filters in axis order: bass, lowMid, presence, treble.
    static const std::vector<SoundProfileFilter>& axisFilters();
    static const SoundProfileFilter* filterFor(SoundAxisId axis);

    // Sum of the tonal filters' responses, clamped to the strong gain and rounded to 0.5 dB.
    std::vector<GraphicEqBand> projectTonalFilterScores(const AxisScores& scores, const GraphicEqBandSet& bands,
                                                        int schemaVersion = kCurrentSchemaVersion) const;
    // The older method of profiles before version 3.
    std::vector<GraphicEqBand> interpolateAxisScores(const AxisScores& scores, const GraphicEqBandSet& bands) const;
    std::vector<GraphicEqBand> interpolateAxisGains(const std::map<SoundAxisId, double>& gains,
                                                    const GraphicEqBandSet& bands) const;

    static double strongGainDbOf(int schemaVersion) { return schemaVersion < 4 ? 4.0 : 6.0; }
    static QString bandSetIdFor(const GraphicEqBandSet& bands);
    // The processor's input-equalizer bands once it has read its gains, else the default set.
    static GraphicEqBandSet bandSetForProcessor(const DeviceControlController* controller);

    static double gainForTonalScore(int score, double strongDb);
    static BiquadCoefficients coefficientsFor(const SoundProfileFilter& filter, double gainDb);
    static double filterMagnitudeDb(const SoundProfileFilter& filter, double frequencyHz, double gainDb);
    static double roundToHalfDb(double value);
};

}  // namespace quorvalen
