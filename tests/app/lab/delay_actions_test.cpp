/*
 * Runs the delay measurement on the whole landing screen: a key press starts it, frames emitted in
 * the analyser's name supply the estimates, and toasts, the result dialog and the screen state
 * show the outcome. A measurement ends once seven estimates are in, with either a result or a
 * complaint that they scatter, or when its collection time runs out. Estimates are relative to the
 * delay already applied, so tests that apply one first expect the measured total and the remainder
 * in the dialog to differ. settle() has to follow the frames before results are read.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "landing_screen_fixture.h"
#include "screens/landing/delay_actions.h"
#include "screens/landing/dialogs/delay_measured_dialog.h"

namespace quorvalen {
namespace {

using testing::saveScreenshot;

// Adds to the landing screen fixture the means to start a measurement, play estimates into it and
// read the result dialog.
class DelayActionsTest : public testing_lab::LandingScreenTest {
protected:
    AudioAnalysisService& analyser() { return state().controller().analysisService(); }
    // The key goes to the child named landing_hide_toolbar, not to the screen itself, and settle()
    // then lets whatever it started run.
    void pressF() {
        QTest::keyClick(screen->findChild<QWidget*>("landing_hide_toolbar"), Qt::Key_F);
        settle();
    }
    // Each estimate comes with a fresh epoch, as the analyser numbers them.
    void feedEstimates(std::initializer_list<double> milliseconds) {
        // Numbering continues above both the analyser's epoch and the last one used here, so a
        // second call within the same measurement does not repeat an epoch.
        epoch_ = std::max(epoch_, analyser().delayEstimateEpoch());
        for (double ms : milliseconds) {
            TransferFunctionData frame;
            frame.delayEstimateEpoch = ++epoch_;
            frame.streamingDelaySeconds = ms / 1000.0;
            emit analyser().transferFunctionFrame(frame);
        }
        settle();
    }
    // Looks for an open dialog because a closed one may still be found among the window's
    // children; returns null if none is open.
    DelayMeasuredDialog* resultDialog() {
        for (DelayMeasuredDialog* dialog : app.window().findChildren<DelayMeasuredDialog*>())
            if (dialog->isOpen()) return dialog;
        return nullptr;
    }
    int epoch_ = 0;
    // Dereferences the dialog without a check, so a test has to assert first that resultDialog()
    // is not null.
    QString dialogText(const char* key) { return resultDialog()->findChild<QLabel*>(key)->text(); }
};

TEST_F(DelayActionsTest, AMeasurementThatCannotStartOnlyToasts) {
    // The three refusals are met in turn: no analysis running, a mode without a reference, and the
    // internal reference without its noise.
    pressF();
    EXPECT_TRUE(toasted("Start analysis before measuring delay."));

    SettingsActions::setAnalysisMode(state(), LandingAnalysisMode::rtaSimple, false);
    settle();
    startAnalysis();
    ASSERT_TRUE(state().isAnalyzing);
    pressF();
    EXPECT_TRUE(toasted("Delay measurement requires TF Dual or TF Internal mode."));
    click(analysisButton());

    SettingsActions::setAnalysisMode(state(), LandingAnalysisMode::tfInternalRef, false);
    settle();
    startAnalysis();
    pressF();
    EXPECT_TRUE(toasted("Turn on Pink Noise to measure delay with the internal reference."));
    // A refused start must leave no trace, neither the measuring flag nor a measured value.
    EXPECT_FALSE(state().isMeasuringDelay);
    EXPECT_FALSE(state().measuredDelaySeconds);
}

TEST_F(DelayActionsTest, SevenEstimatesGiveTheAgreedDelayAndInsertAppliesIt) {
    startAnalysis();
    ASSERT_TRUE(analyser().isRunning());
    pressF();
    pressF();  // still measuring: nothing more starts
    EXPECT_TRUE(state().isMeasuringDelay);
    EXPECT_TRUE(analyser().streamingDelayEstimationEnabled());
    // Three of seven estimates are not enough, so no dialog may appear yet.
    feedEstimates({10.0, 10.2, 10.5});
    EXPECT_EQ(resultDialog(), nullptr);
    // Sorted, the seven are 10.0, 10.2, 10.5, 10.8, 10.9, 30.0 and 31.0. The middle one, 10.8, is
    // the result, and the two outliers do not pull it up as a mean would.
    feedEstimates({10.8, 10.9, 30.0, 31.0});
    ASSERT_NE(resultDialog(), nullptr);
    EXPECT_EQ(app.window().findChildren<DelayMeasuredDialog*>().size(), 1);
    EXPECT_EQ(dialogText("delay_measured_delay_value"), "+10.80 ms");
    EXPECT_EQ(dialogText("delay_measured_distance_value"), "+3.72 m");
    EXPECT_EQ(dialogText("delay_measured_delay_label"), QString::fromUtf8("Δ Delay"));
    // 0.0108 s * 48000 = 518.4, which is stored as 518 whole samples.
    EXPECT_EQ(state().measuredDelaySamples, std::optional<int>(518));
    EXPECT_EQ(state().measuredDelaySampleRate, std::optional<int>(48000));
    advance(Millis(200));  // the transport buttons have eased into their look
    saveScreenshot(app.window(), "lab_delay_result");
    QTest::mouseClick(app.window().findChild<QWidget*>("app_dialog_layer"), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    ASSERT_NE(resultDialog(), nullptr) << "a tap outside does not close it";

    click(resultDialog()->findChild<QAbstractButton*>("delay_measured_insert"));
    EXPECT_EQ(resultDialog(), nullptr);
    EXPECT_FALSE(state().isMeasuringDelay);
    // The applied delay keeps the full 10.8 ms, while the analyser's alignment below takes the
    // whole 518 samples.
    EXPECT_NEAR(*state().appliedDelaySeconds, 0.0108, 1e-12);
    EXPECT_EQ(analyser().referenceAlignmentSamples(), 518);
    EXPECT_TRUE(toasted("Applied delay: 10.80 ms"));
    // The measurement switched streaming estimation on; afterwards it is on only if the instant
    // delay overlay wants it.
    EXPECT_EQ(analyser().streamingDelayEstimationEnabled(), state().showInstantDelayOverlay);

    // With 10 ms applied the estimates are relative to it; the dialog shows what is left.
    DelayActions::applyManualDelayMs(state(), 10.0);
    pressF();
    // The middle estimate is 0.8 ms on top of the 10 ms applied. The dialog shows these 0.80 ms,
    // while the measured delay in the state is the total of 10.8 ms.
    feedEstimates({0.0, 0.2, 0.5, 0.8, 0.9, 20.0, 21.0});
    ASSERT_NE(resultDialog(), nullptr);
    EXPECT_EQ(dialogText("delay_measured_delay_value"), "+0.80 ms");
    click(resultDialog()->findChild<QAbstractButton*>("delay_measured_cancel"));
    EXPECT_NEAR(*state().appliedDelaySeconds, 0.010, 1e-12) << "cancel keeps the applied delay";
    EXPECT_NEAR(*state().measuredDelaySeconds, 0.0108, 1e-12);
}

// Aligned by itself (the internal reference from the duplex), the analyser may move its alignment while the
// estimates are collected; each frame says which alignment its estimate was read behind, so the estimates of
// one delay agree across the move and the measured delay is that delay, not "Unstable".
TEST_F(DelayActionsTest, EstimatesTakenAcrossAnAlignmentTheAnalyserMovedAgree) {
    startAnalysis();
    DelayActions::applyManualDelayMs(state(), 30.0);
    pressF();
    int epoch = analyser().delayEstimateEpoch();
    // The path is 32.5 ms: read as 2.5 ms behind 30 ms, then as 0 behind the 32.5 ms the analyser moved to.
    for (const auto& [alignment, residual] : {std::pair{0.030, 0.0025}, {0.030, 0.0025}, {0.030, 0.0025}, {0.0325, 0.0},
                                              {0.0325, 0.0}, {0.0325, 0.0}, {0.0325, 0.0}}) {
        // The frames are built here instead of through feedEstimates(), because each one must also
        // name its alignment.
        TransferFunctionData frame;
        frame.delayEstimateEpoch = ++epoch;
        frame.streamingDelaySeconds = residual;
        frame.referenceAlignmentSeconds = alignment;
        emit analyser().transferFunctionFrame(frame);
    }
    settle();
    ASSERT_NE(resultDialog(), nullptr) << "no result";
    ASSERT_TRUE(state().measuredDelaySeconds);
    // 30 + 2.5 and 32.5 + 0 both come to 32.5 ms. Compared as bare residuals, 2.5 and 0 would look
    // like two different delays.
    EXPECT_NEAR(*state().measuredDelaySeconds, 0.0325, 1e-12);
    // The dialog counts from the applied 30 ms, so 32.5 - 30 leaves 2.50 ms.
    EXPECT_EQ(dialogText("delay_measured_delay_value"), "+2.50 ms");
    click(resultDialog()->findChild<QAbstractButton*>("delay_measured_cancel"));
}

TEST_F(DelayActionsTest, TooFewOrScatteredEstimatesEndWithoutResult) {
    struct Case {
        bool referenceReady;
        std::vector<double> estimates;
        const char* toast;
    };
    // Six close estimates are one short and run into the time limit, two without a ready reference
    // get their own message, and seven spread over 23 ms are complete but do not agree.
    const std::vector<Case> cases{
        {true, {10.0, 10.1, 10.2, 10.3, 10.4, 10.5}, "Could not measure delay. Check levels and connections."},
        {false, {10.0, 10.1}, "Reference unavailable. Check the reference channel, generator, and input levels."},
        {true, {1.0, 4.0, 8.0, 12.0, 16.0, 20.0, 24.0}, "Unstable delay. Measure again."},
    };
    startAnalysis();
    // A delay is applied beforehand so that each failed round can prove it leaves the applied
    // value alone.
    DelayActions::applyManualDelayMs(state(), 2.0);
    for (const Case& c : cases) {
        pressF();
        int epoch = analyser().delayEstimateEpoch();
        for (double ms : c.estimates) {
            TransferFunctionData frame;
            frame.delayEstimateEpoch = ++epoch;
            // The 2 ms already applied are taken off, since estimates are relative to the applied
            // delay.
            frame.streamingDelaySeconds = ms / 1000.0 - 0.002;
            emit analyser().transferFunctionFrame(frame);
        }
        state().referenceReady = c.referenceReady;
        settle();
        // With fewer than seven estimates the measurement is still waiting and ends only when the
        // time limit passes. The scattered case has already ended by itself.
        if (c.estimates.size() < 7) {
            EXPECT_TRUE(state().isMeasuringDelay);
            advance(DelayActions::kCollectionLimit);
        }
        EXPECT_TRUE(toasted(c.toast)) << c.toast;
        EXPECT_FALSE(state().isMeasuringDelay);
        EXPECT_EQ(resultDialog(), nullptr);
        EXPECT_NEAR(*state().appliedDelaySeconds, 0.002, 1e-12) << "the applied delay stays";
        EXPECT_FALSE(state().measuredDelaySeconds);
    }
}

TEST_F(DelayActionsTest, ManualApplyClampsAndResetUsesTheMeasuredRate) {
    struct Case {
        double ms, appliedSeconds;
        const char* toast;
    };
    // The range is 0 to 1500 ms: 2000 is cut to 1500, and both -3 and a value that is not a number
    // become 0.
    for (const Case& c : {Case{12.5, 0.0125, "Applied delay: 12.50 ms"}, Case{2000, 1.5, "Applied delay: 1500.00 ms"},
                          Case{-3, 0, "Applied delay: 0.00 ms"}, Case{std::nan(""), 0, "Applied delay: 0.00 ms"}}) {
        DelayActions::applyManualDelayMs(state(), c.ms);
        ASSERT_TRUE(state().appliedDelaySeconds.has_value()) << "0 is applied, not none";
        EXPECT_DOUBLE_EQ(*state().appliedDelaySeconds, c.appliedSeconds);
        // 12.5 ms and 1500 ms are whole sample counts at 48 kHz, 600 and 72000, so rounding to
        // samples does not disturb the comparison.
        EXPECT_DOUBLE_EQ(analyser().referenceAlignmentMilliseconds(), c.appliedSeconds * 1000);
        EXPECT_TRUE(toasted(c.toast)) << c.ms;
    }
    DelayActions::resetAppliedDelay(state());
    // Reset leaves no applied delay at all, which differs from the applied 0 of the last case
    // above.
    EXPECT_FALSE(state().appliedDelaySeconds);
    EXPECT_EQ(analyser().referenceAlignmentSamples(), 0);
    EXPECT_TRUE(toasted("Delay reset."));
    DelayActions::insertMeasuredDelay(state());
    EXPECT_FALSE(state().appliedDelaySeconds) << "nothing measured: nothing to insert";
}

}  // namespace
}  // namespace quorvalen
