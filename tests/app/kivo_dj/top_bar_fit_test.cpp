/*
 * Checks fitKivoTopBar, which picks a form for each bar item, a panic width and a rail length to
 * suit the width available. The table of cases follows the order in which room is given up as the
 * bar narrows. A separate test goes below the smallest workable widths, where the result variant
 * holds an error instead of a fit.
 */
#include <gtest/gtest.h>

#include "screens/kivo_dj/top_bar/kivo_top_bar_fit.h"

namespace quorvalen {
namespace {

using Form = KivoTopBarItemForm;
using Role = KivoTopBarItemRole;

const QList<KivoTopBarItemMeasure> kOutputAndLimiter{{Role::output, 150}, {Role::limiter, 160}};
// Order matters: the expected forms match these items by position, so the last form belongs to the
// second alert.
const QList<KivoTopBarItemMeasure> kFiveItems{
    {Role::output, 150}, {Role::limiter, 160}, {Role::recordModule, 112}, {Role::alert, 260}, {Role::alert, 220}};

struct FitCase {
    const char* name;
    bool hasHome;
    bool locked;
    QList<KivoTopBarItemMeasure> measures;
    double width;
    QList<Form> forms;
    double panicWidth;
    double railLength;
};

class TopBarFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(TopBarFitTest, ChoosesFormsPanicAndRail) {
    const FitCase& c = GetParam();
    // 53 and 200 are the same for all cases. The 200 comes back as the panic width while there is
    // room, and 140 is the narrow one.
    const auto result = fitKivoTopBar(c.hasHome, c.locked, c.measures, 53, 200, c.width);
    // Asserted first because std::get throws when the variant holds the other type.
    ASSERT_TRUE(std::holds_alternative<KivoTopBarFit>(result)) << c.name;
    const KivoTopBarFit& fit = std::get<KivoTopBarFit>(result);
    EXPECT_EQ(fit.forms, c.forms) << c.name;
    EXPECT_DOUBLE_EQ(fit.panicWidth, c.panicWidth) << c.name;
    EXPECT_DOUBLE_EQ(fit.railLength, c.railLength) << c.name;
    EXPECT_EQ(fit.groupedCount(), int(std::count(c.forms.begin(), c.forms.end(), Form::grouped))) << c.name;
}

// The first two cases sit on either side of a limit: 687 keeps both texts, 686 turns the limiter
// into an icon. When locked, the rail takes up the loss: from 700 to 650 it drops by the same 50,
// from 170 to its floor of 120. At 560 it can give no more, so the record module is grouped
// instead. Unlocked, that module stays an icon even at 500 and the rail keeps its 280.
INSTANTIATE_TEST_SUITE_P(
    Steps, TopBarFitTest,
    ::testing::Values(
        FitCase{"all text with the logo's room", false, false, kOutputAndLimiter, 687, {Form::text, Form::text}, 200, 280},
        FitCase{"limiter shrinks first", false, false, kOutputAndLimiter, 686, {Form::text, Form::icon}, 200, 280},
        FitCase{"both icons", false, false, kOutputAndLimiter, 560, {Form::icon, Form::icon}, 200, 280},
        FitCase{"logo given up, narrow panic", false, false, kOutputAndLimiter, 400, {Form::icon, Form::icon}, 140, 280},
        FitCase{"locked wide: last alert an icon, rail gives 15", true, true, kFiveItems, 1400,
                {Form::text, Form::text, Form::text, Form::text, Form::icon}, 200, 265},
        FitCase{"locked narrow: rail from what is left", true, true, kFiveItems, 700,
                {Form::icon, Form::icon, Form::icon, Form::grouped, Form::grouped}, 140, 170},
        FitCase{"locked narrower: rail at its floor", true, true, kFiveItems, 650,
                {Form::icon, Form::icon, Form::icon, Form::grouped, Form::grouped}, 140, 120},
        FitCase{"locked narrowest: the module joins the group", true, true, kFiveItems, 560,
                {Form::icon, Form::icon, Form::grouped, Form::grouped, Form::grouped}, 140, 120},
        FitCase{"unlocked keeps the module out of the group", false, false, kFiveItems, 500,
                {Form::icon, Form::icon, Form::icon, Form::grouped, Form::grouped}, 140, 280}));

TEST(TopBarFitFailure, BelowTheFloorsNamesTheWidth) {
    struct Case {
        bool locked;
        QList<KivoTopBarItemMeasure> measures;
        double width;
    };
    // Covers both lock states. The last case has a single item and still fails at 300 when locked.
    for (const Case& c : {Case{false, kOutputAndLimiter, 350}, Case{false, kFiveItems, 469},
                          Case{true, kFiveItems, 486}, Case{true, {{Role::output, 150}}, 300}}) {
        const auto result = fitKivoTopBar(false, c.locked, c.measures, 53, 200, c.width);
        ASSERT_TRUE(std::holds_alternative<KivoArgumentError>(result)) << c.width;
        const KivoArgumentError& error = std::get<KivoArgumentError>(result);
        EXPECT_EQ(error.name(), "width");
        EXPECT_EQ(error.message(), "Top bar does not fit the supported control floors");
        // The error carries the rejected width as text, so 469 comes back as "469".
        EXPECT_EQ(error.value(), QString::number(c.width));
    }
}

}  // namespace
}  // namespace quorvalen
