/*
 * Decides how the master moves while levels are set up. The functions keep no state: each takes
 * the reading and master it needs and returns a decision, leaving the write to the caller, who
 * passes the new master and any lowered ceiling into the next call.
 */
#include "screens/ai_alignment/models/level_setup_window.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

namespace {

constexpr double kLevelStepDb = 1.5;
constexpr double kMasterFloorDb = -53.0;
constexpr double kMasterTopDb = -12.0;
constexpr double kMasterTopWhileRedoingDb = 0.0;
constexpr double kRaiseCeilingDb = 3.0;
constexpr double kWeakViaHeadroomDb = 6.0;
constexpr double kRaiseStepCeilingDb = 1.5;

}  // namespace

LevelSetupWindow LevelSetupWindow::forViaCount(int viaCount) {
    // One way gives a floor of -36 dBFS, two about -33 and four about -30. The max keeps a count
    // of 0 away from the logarithm.
    return {10.0 * std::log10(static_cast<double>(std::max(viaCount, 1))) - 36.0, -12.0};
}

AutoLevelDecision autoLevelDecision(const LevelSetupWindow& window, double levelDbfs, bool clipped, double masterDb,
                                    bool redoing) {
    const double top = redoing ? kMasterTopWhileRedoingDb : kMasterTopDb;
    const auto step = [&](double target) -> AutoLevelDecision {
        // The clamp shortens the last step: from -12.5 dB upwards the master lands on -12, not
        // -11.
        const double clamped = std::clamp(target, kMasterFloorDb, top);
        if (clamped == masterDb) return {AutoLevelStatus::adjusting, std::nullopt};
        return {AutoLevelStatus::adjusting, clamped};
    };
    const bool known = !std::isnan(levelDbfs);
    if (known && levelDbfs < window.floorDbfs) {
        if (masterDb >= top) return {AutoLevelStatus::sourceLow, std::nullopt};
        return step(masterDb + kLevelStepDb);
    }
    // Clipping forces a step down even when the level is unknown or inside the window.
    if ((known && levelDbfs > window.topDbfs) || clipped) {
        if (masterDb > kMasterFloorDb) return step(masterDb - kLevelStepDb);
        return {AutoLevelStatus::sourceHot, std::nullopt};
    }
    return {AutoLevelStatus::ready, std::nullopt};
}

double isolatedWaysRaiseDb(AutoLevelStatus status, double levelDbfs) {
    if (status != AutoLevelStatus::ready || !std::isfinite(levelDbfs)) return 0.0;
    // A level of -14.5 dBFS leaves 2.5 dB and gives 2; -20 leaves 8 and is capped at 3; -10 is
    // already above -12 and gives 0.
    return std::max(0.0, std::floor(std::min(-12.0 - levelDbfs, kRaiseCeilingDb)));
}

std::optional<double> weakViaRaiseCeilingDb(double alignmentMasterDb) {
    // An alignment master of -20 dB allows -14, one of -15 only -12, and one of -12 leaves no
    // room, so there is no ceiling.
    const double ceiling = std::min(alignmentMasterDb + kWeakViaHeadroomDb, kMasterTopDb);
    if (ceiling > alignmentMasterDb) return ceiling;
    return std::nullopt;
}

WeakViaRaiseStep weakViaRaiseStep(const LevelSetupWindow& window, double levelDbfs, bool clipped, double masterDb,
                                  double ceilingDb, double alignmentMasterDb) {
    using Kind = WeakViaRaiseStep::Kind;
    // An unknown level counts as zero headroom: unclipped it keeps the master, clipped it falls
    // through to the smallest back-off.
    const double headroom = std::isnan(levelDbfs) ? 0.0 : window.topDbfs - levelDbfs;
    if (!clipped && headroom >= 0.0) {
        // Rounding down after the 1.5 dB cap makes a step 1 dB or nothing: 4 dB of headroom gives
        // 1, 0.7 dB gives 0 and keeps the master.
        const double step = std::floor(std::min({ceilingDb - masterDb, headroom, kRaiseStepCeilingDb}));
        if (step > 0.0) return {Kind::write, masterDb + step, std::nullopt};
        return {Kind::keep, masterDb, std::nullopt};
    }
    if (masterDb <= alignmentMasterDb) return {Kind::stopOverTop, masterDb, std::nullopt};
    // With the top at -12, a reading of -9.6 overshoots by 2.4 dB and backs off 3. A clipped
    // reading below the top has no overshoot, so the minimum of 1 dB applies.
    const double backOff = std::max(std::ceil(-headroom), 1.0);
    const double target = std::max(masterDb - backOff, alignmentMasterDb);
    // Returning the target as the new ceiling too keeps the next steps from climbing back to the
    // master that was just too loud.
    return {Kind::write, target, target};
}

}  // namespace quorvalen
