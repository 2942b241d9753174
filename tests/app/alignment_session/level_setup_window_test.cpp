/*
 * Tests the arithmetic that steers the master level before and during measuring. A window of
 * acceptable levels comes from the number of ways; from it and one reading, the automatic setup
 * and the raise for weak ways each decide on a single next step. These functions only return a
 * decision, so the tables below cover them without an engine or a meter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "screens/ai_alignment/models/level_setup_window.h"

namespace quorvalen {
namespace {

TEST(LevelSetupWindow, TheFloorRisesWithTheWaysPlayingTogether) {
    // The floor is -36 dBFS plus 10·log10 of the number of ways: two ways add 3.01 dB and give
    // -32.99. The table is rounded to two decimals, hence the tolerance of 0.005.
    const double floors[] = {-36.0, -32.99, -31.23, -29.98, -29.01};
    for (int ways = 1; ways <= 5; ++ways) {
        EXPECT_NEAR(LevelSetupWindow::forViaCount(ways).floorDbfs, floors[ways - 1], 0.005) << ways;
        EXPECT_EQ(LevelSetupWindow::forViaCount(ways).topDbfs, -12.0);
    }
    // Zero ways count as one, as the logarithm of zero has no finite value.
    EXPECT_EQ(LevelSetupWindow::forViaCount(0).floorDbfs, -36.0);
}

TEST(AutoLevel, OneStepTowardsTheWindow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A step is 1.5 dB and stays between -53 dB and the top, which is -12 dB, or 0 dB during a
    // redo. From -12.7 a step up would reach -11.2, so it stops at -12. At a limit there is no
    // target and the status names the source instead.
    const struct {
        const char* name;
        int ways;
        double level;
        bool clipped;
        double master;
        bool redoing;
        AutoLevelStatus status;
        std::optional<double> target;
    } cases[] = {
        {"two ways too quiet at the master's floor", 2, -40.0, false, -53.0, false, AutoLevelStatus::adjusting, -51.5},
        {"inside the window", 1, -20.0, false, -30.0, false, AutoLevelStatus::ready, std::nullopt},
        {"too loud", 1, -10.0, false, -20.0, false, AutoLevelStatus::adjusting, -21.5},
        {"too loud at the master's floor", 1, -10.0, false, -53.0, false, AutoLevelStatus::sourceHot, std::nullopt},
        {"too quiet at the top", 1, -45.0, false, -12.0, false, AutoLevelStatus::sourceLow, std::nullopt},
        {"too quiet at -12 dB during a redo", 1, -45.0, false, -12.0, true, AutoLevelStatus::adjusting, -10.5},
        {"too quiet at the redo's top", 1, -45.0, false, 0.0, true, AutoLevelStatus::sourceLow, std::nullopt},
        {"a step up stops at the top", 1, -45.0, false, -12.7, false, AutoLevelStatus::adjusting, -12.0},
        {"a step down stops at the floor", 1, -10.0, false, -52.0, false, AutoLevelStatus::adjusting, -53.0},
        {"clipped inside the window", 1, -20.0, true, -20.0, false, AutoLevelStatus::adjusting, -21.5},
        {"a level that is not a number", 1, nan, false, -20.0, false, AutoLevelStatus::ready, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AutoLevelDecision decision =
            autoLevelDecision(LevelSetupWindow::forViaCount(c.ways), c.level, c.clipped, c.master, c.redoing);
        EXPECT_EQ(decision.status, c.status);
        EXPECT_EQ(decision.targetMasterDb, c.target);
    }
}

TEST(AutoLevel, TheIsolatedWaysRiseByTheHeadroomThatFits) {
    const double inf = std::numeric_limits<double>::infinity();
    // The raise is the distance to the window's top at -12 dBFS, cut to whole decibels and at most
    // 3: a level of -14.5 leaves 2.5 and gives 2. Unless the status is ready and the level finite,
    // nothing is added.
    const struct {
        AutoLevelStatus status;
        double level;
        double raise;
    } cases[] = {
        {AutoLevelStatus::ready, -20.0, 3.0},   {AutoLevelStatus::ready, -14.5, 2.0},
        {AutoLevelStatus::ready, -12.4, 0.0},   {AutoLevelStatus::ready, -11.0, 0.0},
        {AutoLevelStatus::adjusting, -20.0, 0.0}, {AutoLevelStatus::ready, -inf, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(isolatedWaysRaiseDb(c.status, c.level), c.raise) << c.level;
}

TEST(WeakViaRaise, TheCeilingLeavesSixDecibelsAtMostUpToMinusTwelve) {
    // The ceiling is the alignment master plus 6 dB, but no higher than -12: -16 would give -10
    // and is held at -12. From -12 upwards there is no room left, so there is no ceiling.
    const struct {
        double alignment;
        std::optional<double> ceiling;
    } cases[] = {{-30.0, -24.0}, {-16.0, -12.0}, {-12.0, std::nullopt}, {-5.0, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(weakViaRaiseCeilingDb(c.alignment), c.ceiling) << c.alignment;
}

TEST(WeakViaRaise, EachReadingStepsByWholeDecibelsOrBacksOffTheOvershoot) {
    using Kind = WeakViaRaiseStep::Kind;
    const LevelSetupWindow window = LevelSetupWindow::forViaCount(1);
    // A raise is 1 dB and must fit under both the ceiling and the window's top: -24.5 would pass
    // the ceiling of -24. A level of -9.2 is 2.8 over the top, so the master drops by 3, and the
    // value reached becomes the new ceiling, which keeps the next step from climbing back.
    const struct {
        const char* name;
        double level;
        bool clipped;
        double master;
        double ceiling;
        Kind kind;
        double target;
        std::optional<double> newCeiling;
    } cases[] = {
        {"headroom", -20.0, false, -30.0, -24.0, Kind::write, -29.0, std::nullopt},
        {"the ceiling is near", -20.0, false, -24.5, -24.0, Kind::keep, -24.5, std::nullopt},
        {"half a decibel of headroom", -12.5, false, -30.0, -24.0, Kind::keep, -30.0, std::nullopt},
        {"over the top", -9.2, false, -27.0, -24.0, Kind::write, -30.0, -30.0},
        {"clipped just under the top", -13.0, true, -28.0, -24.0, Kind::write, -29.0, -29.0},
        {"clipped at the alignment master", -20.0, true, -30.0, -24.0, Kind::stopOverTop, -30.0, std::nullopt},
        {"no level", std::numeric_limits<double>::quiet_NaN(), false, -30.0, -24.0, Kind::keep, -30.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the alignment master, the lowest value a step back may reach;
        // clipping there stops the raise.
        const WeakViaRaiseStep step = weakViaRaiseStep(window, c.level, c.clipped, c.master, c.ceiling, -30.0);
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_DOUBLE_EQ(step.targetMasterDb, c.target);
        EXPECT_EQ(step.newCeilingDb, c.newCeiling);
    }
}

}  // namespace
}  // namespace quorvalen
