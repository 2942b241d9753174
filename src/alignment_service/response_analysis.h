#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvalen::alignment_service {

// One measured transfer function as the app sends it: frequencies in Hz, magnitude in dB, phase in
// degrees (a delay of t seconds reads -360 f t).
struct Response {
    std::vector<double> frequenciesHz;
    std::vector<double> magnitudeDb;
    std::vector<double> phaseDeg;

    bool isUsable() const;
};

// A frequency range in Hz.
struct Band {
    double lowHz = 0.0;
    double highHz = 0.0;
    double centreHz() const;
    bool contains(double hz) const { return hz >= lowHz && hz <= highHz; }
};

// The session's tonal target: flat, with the optional bass and treble shelves.
struct TonalTarget {
    double bassDb = 0.0;
    double trebleDb = 0.0;
    static constexpr double kBassCornerHz = 120.0;
    static constexpr double kTrebleCornerHz = 6000.0;
    double dbAt(double hz) const;
};

// The magnitude smoothed over a third of an octave around each point.
std::vector<double> smoothedThirdOctave(const Response& response);

// Where the smoothed magnitude stays within 6 dB of its maximum, around the maximum.
Band usableBand(const Response& response);

// The mean of magnitude minus target over the band, weighted by each point's share of log frequency.
double bandLevelDb(const Response& response, const Band& band, const TonalTarget& target);

// The magnitude and phase at a frequency, interpolated in log frequency; none outside the data.
struct Point {
    double magnitudeDb = 0.0;
    double phaseDeg = 0.0;
};
std::optional<Point> responseAt(const Response& response, double hz);

// The phase in radians of the minimum-phase system with this magnitude, at each of the response's
// frequencies (the magnitude is extended beyond the data along its end slopes).
std::vector<double> minimumPhaseRad(const Response& response);

// The pure delay and the sign of a response: what is left after the minimum-phase part is taken out.
struct Arrival {
    double delaySeconds = 0.0;
    bool inverted = false;
};
std::optional<Arrival> arrivalOf(const Response& response);

}  // namespace quorvalen::alignment_service
