#pragma once

#include <optional>

#include "screens/ai_alignment/models/ai_alignment_flow_state.h"

namespace quorvalen {

// The target window of the measured level during the level setup, in dBFS.
struct LevelSetupWindow {
    double floorDbfs = -36.0;
    double topDbfs = -12.0;

    // Floor 10 log10(max(n, 1)) - 36, top -12: more ways playing together sum louder.
    static LevelSetupWindow forViaCount(int viaCount);
};

// What the automatic level does with one judged reading: the status, and the master to write when it moves.
struct AutoLevelDecision {
    AutoLevelStatus status = AutoLevelStatus::adjusting;
    std::optional<double> targetMasterDb;
};

// One 1.5 dB step of the master towards the window, kept within -53 dB and the top (0 dB during a redo,
// -12 dB otherwise). A level that is not a number counts as inside the window.
AutoLevelDecision autoLevelDecision(const LevelSetupWindow& window, double levelDbfs, bool clipped, double masterDb,
                                    bool redoing);

// The whole decibels the master may rise for the isolated ways after a confirmed level, at most 3; 0 unless
// the status is ready and the level is a finite number.
double isolatedWaysRaiseDb(AutoLevelStatus status, double levelDbfs);

// The highest master a weak-way raise may reach from the alignment master: 6 dB above it, at most -12 dB;
// none when that is not above it.
std::optional<double> weakViaRaiseCeilingDb(double alignmentMasterDb);

// One step of a weak-way raise on a reading.
struct WeakViaRaiseStep {
    enum class Kind { write, keep, stopOverTop };
    Kind kind = Kind::keep;
    double targetMasterDb = 0.0;
    // A back-off lowers the ceiling to where it lands.
    std::optional<double> newCeilingDb;
};

// Whole-decibel steps up while the level has headroom under the window's top; a clipped or too loud
// reading backs off by the overshoot (at least 1 dB, not below the alignment master), or stops the raise
// when the master is already there. A level that is not a number has no headroom to step into.
WeakViaRaiseStep weakViaRaiseStep(const LevelSetupWindow& window, double levelDbfs, bool clipped, double masterDb,
                                  double ceilingDb, double alignmentMasterDb);

}  // namespace quorvalen
