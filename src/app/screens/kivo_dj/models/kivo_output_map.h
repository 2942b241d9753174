#pragma once

#include "screens/kivo_dj/models/kivo_enums.h"

namespace quorvalen {

// The engine's output channel map. A pair is named by its first channel, counted from 1.
class KivoOutputMap {
public:
    // Throws KivoArgumentError ("masterPair" / "cuePair") for a pair below 1 or even.
    explicit KivoOutputMap(OutputMode mode = OutputMode::stereo, SplitSide splitSide = SplitSide::masterLeft,
                           int masterPair = 1, int cuePair = 3);

    static void checkPair(int pair, const char* name);

    OutputMode mode() const { return mode_; }
    SplitSide splitSide() const { return splitSide_; }
    int masterPair() const { return masterPair_; }
    int cuePair() const { return cuePair_; }

    friend bool operator==(const KivoOutputMap&, const KivoOutputMap&) = default;

private:
    OutputMode mode_;
    SplitSide splitSide_;
    int masterPair_;
    int cuePair_;
};

// The engine's answer to a map.
enum class OutputMapOutcome { applied, refusedDevice, refusedSamePair };

}  // namespace quorvalen
