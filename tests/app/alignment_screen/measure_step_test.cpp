/*
 * Checks the measuring step from its plain functions up to the full view. The label, checklist and
 * chart tests pass hand-built flow states to functions and compare the results. The widget tests
 * let a shown app advance its own scheduler, so animations and countdowns are read at chosen
 * moments of virtual time. MeasureViewTest feeds states into one view through open and set, and
 * counts the callbacks its buttons fire. No real audio or processor takes part: each phase is
 * written into the state by hand.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "core/motion/motion_settings.h"
#include "l10n/app_localizations.h"
#include "screen_fixture.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/measure/ai_live_chart.h"
#include "screens/ai_alignment/widgets/measure/live_measure_modal.h"
#include "screens/ai_alignment/widgets/measure/live_signals.h"
#include "screens/ai_alignment/widgets/measure/measure_labels.h"
#include "screens/ai_alignment/widgets/measure/measure_parts.h"
#include "screens/ai_alignment/widgets/measure/measure_step_view.h"
#include "screens/ai_alignment/widgets/measure/settling_signal.h"
#include "screens/ai_alignment/widgets/tolvar_neon_meter.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {
namespace {

// The way labels follow the active language.
const AppLocalizations& activeEnglish() {
    // The language is set before the strings are fetched, so the expected English texts do not
    // depend on the locale an earlier test left behind.
    syncActiveLocale(AppLocale::english());
    return currentL10n();
}

// Builds a state in the measuring step, with ids counted from v0 and everything else left at its
// default. Labels count from one, so v0 is shown as Way 1.
AiAlignmentFlowState round(int vias = 2, AlignmentEngineKind engine = AlignmentEngineKind::interface) {
    AiAlignmentFlowState state;
    state.step = AiAlignmentStep::measuring;
    state.engineKind = engine;
    // Each way gets two channels three apart. Way 1 holds indexes 0 and 3, which the badge shows
    // as Ch 1 and Ch 4.
    for (int i = 0; i < vias; ++i) state.vias << AiViaConfig{QStringLiteral("v%1").arg(i), "woofer", {}, {i, i + 3}};
    return state;
}

ViaCapture captureOf(const QString& id) {
    ViaCapture capture;
    capture.id = id;
    return capture;
}

// A log-spaced frame of 1/12-octave bins from 20 Hz with the given magnitude and coherence.
AlignmentTfFrame flatFrame(double magnitudeDb, double coherence, bool capturable = true) {
    AlignmentTfFrame frame;
    // Each bin is the last one times 2^(1/12). That gives 120 bins, the last near 19.3 kHz, since
    // the next step would pass 20 kHz.
    for (double f = 20; f <= 20000; f *= std::pow(2.0, 1.0 / 12)) {
        frame.frequenciesHz << f;
        // A ripple of 4 dB either way is laid over the magnitude, so the curve is not a straight
        // line: for -10 it stays between -14 and -6 dB.
        frame.magnitudeDb << magnitudeDb + 4 * std::sin(std::log(f) * 3);
        frame.phaseDeg << 0;
        frame.coherence << coherence;
    }
    frame.meanCoherence = coherence;
    frame.capturable = capturable;
    return frame;
}

// The reference level is fixed at -20 and clipping stays at its default, so a test that needs
// clipping sets it on the result.
AlignmentLevelFrame levelAt(double dbfs, bool referenceReady = true) {
    AlignmentLevelFrame level;
    level.measurementDbfs = dbfs;
    level.referenceDbfs = -20;
    level.referenceReady = referenceReady;
    return level;
}

// Sets the global animation switch for one scope and puts the earlier value back in the
// destructor. The restore also happens when an ASSERT leaves the test early, so later tests do not
// inherit the change.
struct MeasureAnimationSwitch {
    explicit MeasureAnimationSwitch(bool enabled) : before(MotionSettings::animationsEnabled()) {
        MotionSettings::setAnimationsEnabled(enabled);
    }
    ~MeasureAnimationSwitch() { MotionSettings::setAnimationsEnabled(before); }
    bool before;
};

TEST(MeasureLabels, NumbersCountdownAndPhases) {
    using namespace measure_labels;
    activeEnglish();
    // One decimal with a comma, and a zero decimal is dropped: 2.04 rounds to 2.0 and gives "2".
    // Halves go up, so 1.25 gives "1,3". The 0.95 case rounds up to a whole number, although its
    // binary value lies slightly below 0.95.
    for (const auto& [meters, text] : {std::pair{2.04, "2"}, {1.25, "1,3"}, {3.0, "3"}, {4.0, "4"}, {0.95, "1"}})
        EXPECT_EQ(formatMeters(meters), text) << meters;
    const Millis seven{7000};
    // Seconds left are rounded up, so 6.5 s still reads 7 and zero appears only at the end. One
    // seventh has no exact binary form, and that error must not lift an exact 6 s back to 7.
    EXPECT_EQ(countdownSeconds(seven, 0.0), 7);
    EXPECT_EQ(countdownSeconds(seven, 0.5 / 7), 7) << "6.5 s left";
    EXPECT_EQ(countdownSeconds(seven, 1.0 / 7), 6) << "6 s left";
    EXPECT_EQ(countdownSeconds(seven, 1.0), 0);
    // Readings are held in seconds and shown in milliseconds with two decimals. An empty optional
    // stands for a reading without a result and becomes a dash.
    EXPECT_EQ(DelayReadingMarks::readingText(0.0123), "12.30 ms");
    EXPECT_EQ(DelayReadingMarks::readingText(std::nullopt), QString::fromUtf8("—"));

    AiAlignmentFlowState state = round();
    struct PhaseCase {
        CaptureProgress progress;
        const char* text;
    };
    CaptureProgress stored = CaptureProgress::plain(CapturePhase::stored);
    // The stored label takes its way from the capture's own viaId, not from viaIndex: v1 is the
    // second way, hence "Way 2".
    stored.viaId = "v1";
    CaptureProgress ruled = stored;
    // With a repeat ruler present the stored label gains a suffix rounded to one decimal, 0.84 to
    // 0.8 dB.
    ruled.repeatRulerDb = 0.84;
    const PhaseCase phases[] = {
        {CaptureProgress::plain(CapturePhase::awaitingCatalog), ""},
        {CaptureProgress::plain(CapturePhase::preparingProcessor), "Preparing the processor…"},
        {CaptureProgress::sweeping(2, 3, 0.4, false), "Sweep 2 of 3"},
        {CaptureProgress::sweeping(3, 3, 0.7, true), "Sweep 3 of 3 — tiebreak"},
        {CaptureProgress::plain(CapturePhase::readingDelay), "Measuring delay..."},
        {stored, "Way 2 stored"},
        {ruled, "Way 2 stored — ruler 0.8 dB"},
        {CaptureProgress::plain(CapturePhase::failed), "The sweep produced no curve"},
    };
    // The state has no error message during this loop, so the failed case shows its general text.
    for (const PhaseCase& c : phases) {
        state.capture = c.progress;
        EXPECT_EQ(phaseLabel(activeEnglish(), state), QString::fromUtf8(c.text));
    }
    // The capture is still the failed one from the end of the table. An error message in the state
    // now takes the place of the general text.
    state.errorMessage = "No signal";
    EXPECT_EQ(phaseLabel(activeEnglish(), state), "No signal");

    state.capture = CaptureProgress::plain(CapturePhase::live);
    // viaIndex was never moved, so the target is the first way.
    EXPECT_EQ(currentTargetId(state), "v0");
    EXPECT_EQ(targetLabel(activeEnglish(), state, QStringLiteral("sum")), "full system (sum)");
    EXPECT_EQ(targetLabel(activeEnglish(), state, QStringLiteral("flipped")), "inverted");
    // An id that is neither a way nor one of the special targets comes back unchanged instead of
    // as an empty label.
    EXPECT_EQ(targetLabel(activeEnglish(), state, QStringLiteral("zz")), "zz");
}

TEST(MeasureLabels, InstructionBadgeAndChecklist) {
    using namespace measure_labels;
    activeEnglish();
    AiAlignmentFlowState state = round(3);
    // The wording depends on whether automation is on and on which way was read back as isolated.
    // The third combination, automation on with nothing isolated yet, is covered by the automation
    // badge test.
    EXPECT_EQ(instructionText(activeEnglish(), state, false, std::nullopt),
              "Leave only Way 1 playing on the processor. When you're ready, tap Measure.");
    EXPECT_EQ(instructionText(activeEnglish(), state, true, QStringLiteral("v0")),
              QString::fromUtf8("Way 1 isolated on the processor — read back. Tap Measure."));
    EXPECT_EQ(automationStatus(activeEnglish(), state, QStringLiteral("v0"), std::nullopt, false),
              QString::fromUtf8("Way 1 on air · Ch 1, Ch 4"));
    EXPECT_EQ(automationStatus(activeEnglish(), state, std::nullopt, std::nullopt, false),
              "Way 1: isolation not yet confirmed on the processor");
    EXPECT_FALSE(beforeMeasuringHint(activeEnglish(), state, false, false)) << "set_a";
    // The purpose decides whether there is a hint. A fresh state counts as set_a and has none;
    // set_b has one, unless the automation does the preparation itself.
    state.measurementPurpose = "set_b";
    EXPECT_EQ(*beforeMeasuringHint(activeEnglish(), state, false, true),
              "Before measuring: on the processor, set the delay to zero and the polarity to normal on every way. Gain "
              "and crossover stay as approved.");
    EXPECT_FALSE(beforeMeasuringHint(activeEnglish(), state, true, true)) << "the automation does it";

    state.measurementPurpose = "set_c";
    // With three ways the valid indexes are 0 to 2, so 3 stands past the last way. Together with
    // set_c this means the sum is being captured.
    state.viaIndex = 3;
    ASSERT_TRUE(state.isCapturingSummed());
    EXPECT_EQ(automationStatus(activeEnglish(), state, std::nullopt, std::nullopt, false),
              "Whole system: not yet confirmed on the processor");
    EXPECT_EQ(automationStatus(activeEnglish(), state, std::nullopt, std::nullopt, true),
              "Alignment ways released to measure the sum");
    // Three ways and the sum make four chips. As viaIndex is 3, the chip at position 3 is the
    // current one.
    const QList<ViaProgressChips::Chip> chips = ViaProgressChips::chipsFor(state);
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips.back().label, "sum");
    EXPECT_EQ(chips.back().look, ViaProgressChips::Look::current);

    AiAlignmentFlowState probe = round(3, AlignmentEngineKind::interface);
    // The polarity probe adds two more captures after the ways, so three ways give five chips.
    probe.probesPolarityAfterVias = true;
    QStringList labels;
    for (const auto& chip : ViaProgressChips::chipsFor(probe)) labels << chip.label;
    EXPECT_EQ(labels, (QStringList{"Way 1", "Way 2", "Way 3", "normal", "inverted"}));
    // The engine changes the chip list: set_c with the interface engine listed the ways before the
    // sum, while a sweep over two ways has a single chip.
    AiAlignmentFlowState sweepSum = round(2, AlignmentEngineKind::sweep);
    sweepSum.measurementPurpose = "set_c";
    EXPECT_EQ(ViaProgressChips::chipsFor(sweepSum).size(), 1);

    AiAlignmentFlowState sweep = round(1, AlignmentEngineKind::sweep);
    sweep.capture = CaptureProgress::plain(CapturePhase::live);
    sweep.latestLevel = levelAt(-30);
    sweep.latestLevel->clipped = true;
    // The readiness is held in its own variable and taken while clipping is set, so clearing the
    // flag further down does not change it.
    const CaptureReadiness readiness = sweep.captureReadiness();
    EXPECT_TRUE(showsChecklist(sweep)) << "clipping shows it for a sweep";
    // Clipping is advice, while an unfinished warm-up blocks the capture. The two looks keep these
    // cases apart.
    EXPECT_EQ(CaptureChecklist::lookOf(readiness, CaptureCriterion::clipping), CaptureChecklist::Look::advisory);
    EXPECT_EQ(CaptureChecklist::lookOf(readiness, CaptureCriterion::warmup), CaptureChecklist::Look::blocking);
    // Without clipping a live sweep hides the checklist, even though the warm-up criterion was
    // still blocking above.
    sweep.latestLevel->clipped = false;
    EXPECT_FALSE(showsChecklist(sweep));
    sweep.capture = CaptureProgress::plain(CapturePhase::readingDelay);
    EXPECT_FALSE(showsChecklist(sweep));
}

TEST(AiLiveChartData, ClampsCoherenceScaleAndSkipsZeroHertz) {
    AlignmentTfFrame frame;
    // The phase list stays empty on purpose of the case: chart data has to be built from
    // frequency, magnitude and coherence alone. The 0 Hz bin has no logarithm and so no place on
    // the axis.
    frame.frequenciesHz = {0, 100, 1000};
    frame.magnitudeDb = {25, 25, 25};
    frame.coherence = {0.5, 0.5, 1.0};
    const LineChartData data = AiLiveChart::chartData(frame, QuorvalenTheme::darkColors());
    ASSERT_EQ(data.series.size(), 2u);
    // Coherence is the first series and magnitude the second. The checks below rely on this order.
    const auto& coherence = data.series[0].points;
    const auto& magnitude = data.series[1].points;
    ASSERT_EQ(magnitude.size(), 2u) << "the 0 Hz bin is left out";
    // The x value is the base-10 logarithm of the frequency, so 100 Hz lies at 2.
    EXPECT_DOUBLE_EQ(magnitude[0].x(), 2.0);
    EXPECT_DOUBLE_EQ(magnitude[0].y(), 20.0) << "25 dB is drawn at 20";
    // Coherence shares the decibel axis: 0.5 lies on the lower edge at -20 and 1.0 on the upper
    // edge at 20.
    EXPECT_DOUBLE_EQ(coherence[0].y(), -20.0);
    EXPECT_DOUBLE_EQ(coherence[1].y(), 20.0);
    // The value is alpha, red, green, blue: 0x99 is 153 of 255, so the coherence line is red at
    // 60% opacity.
    EXPECT_EQ(data.series[0].color.rgba(), 0x99FF0000u);
    EXPECT_DOUBLE_EQ(data.series[1].width, 2 * data.series[0].width);
    EXPECT_FALSE(data.series[1].smoothed);
    EXPECT_EQ(AiLiveChart::frequencyLabel(20), "20");
    EXPECT_EQ(AiLiveChart::frequencyLabel(1000), "1k");
    EXPECT_EQ(AiLiveChart::frequencyLabel(20000), "20k");
}

TEST(SettlingSignalSign, FollowsTheFlagAndStandsStillWithoutMotion) {
    // Gives the share of a window that has been passed: (0.5 - 0.45) / (0.85 - 0.45) is 0.125, and
    // (0.5 - 0.4) / (1.0 - 0.4) is one sixth. Something fading out over the first window is
    // therefore still at 0.875 when the whole movement is half done.
    EXPECT_DOUBLE_EQ(progressWithin(0.5, 0.45, 0.85), 0.125);
    EXPECT_NEAR(1 - progressWithin(0.5, 0.45, 0.85), 0.875, 1e-12);
    EXPECT_NEAR(progressWithin(0.5, 0.4, 1.0), 1.0 / 6, 1e-12);

    ShownApp shown;
    {
        // The braces limit the switched-off motion to this sign. The setting is restored at the
        // closing brace, so the sign made afterwards can breathe.
        MeasureAnimationSwitch reduced(false);
        auto* sign = new SettlingSignal(shown.app.scheduler(), false);
        shown.column->addWidget(sign);
        EXPECT_FALSE(sign->isBreathing());
        EXPECT_DOUBLE_EQ(sign->breath(), SettlingSignal::kStillBreath);
        // No virtual time passes between this call and the check, so the value must jump instead
        // of waiting for the scheduler.
        sign->setSettled(true);
        EXPECT_DOUBLE_EQ(sign->settleValue(), 1.0) << "at once";
    }
    auto* sign = new SettlingSignal(shown.app.scheduler(), false);
    shown.column->addWidget(sign);
    EXPECT_TRUE(sign->isBreathing());
    // Breathing stops as soon as the flag is set, while the settling itself still needs kSettle to
    // finish. The extra 40 ms carry the clock safely past the end of the animation.
    sign->setSettled(true);
    EXPECT_FALSE(sign->isBreathing());
    shown.advance(SettlingSignal::kSettle + Millis(40));
    EXPECT_DOUBLE_EQ(sign->settleValue(), 1.0);

    // Half settled: the bars fade and the check is partly drawn; fully settled only the mark shows.
    QImage half(SettlingSignal::kWidth, SettlingSignal::kHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared first. Otherwise leftover values could
    // be counted as bars.
    half.fill(Qt::transparent);
    QPainter p(&half);
    SettlingSignal::paint(p, QSizeF(half.size()), 0.4, 0.5, Qt::blue, Qt::green);
    // The painter has to end before the pixels are read back.
    p.end();
    // Qt::green has no blue part, so a pixel with any blue in it comes from the bars and not from
    // the check mark.
    int blueish = 0;
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x) blueish += qBlue(half.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(blueish, 0) << "the fading bars still show at 0.5";
}

TEST(SettlingLineText, ANewTextsWidthEasesInUnlessMotionIsOff) {
    ShownApp shown;
    auto* line = new SettlingLine(shown.app.scheduler());
    shown.column->addWidget(line);
    shown.settle();
    // The width of the first text is both the start of the animation and the value the line must
    // return to at the end of the test.
    const int stabilizing = line->textWidth();
    line->setSteady(true);
    EXPECT_EQ(line->textWidth(), stabilizing) << "starts from the old width";
    shown.advance(SettlingLine::kWidthChange / 4);
    const int quarter = line->textWidth();
    // Inputs are handed over again on each rebuild, so setting the same text twice must leave a
    // running animation alone.
    line->setSteady(true);
    EXPECT_EQ(line->textWidth(), quarter) << "the same text does not start again";
    // A quarter of the time has already run, so another full duration passes the end and leaves
    // the final width.
    shown.advance(SettlingLine::kWidthChange);
    const int steady = line->textWidth();
    EXPECT_GT(steady, stabilizing);
    // Ease-out: past the middle of the way after a quarter of the time.
    EXPECT_GT(quarter, stabilizing + (steady - stabilizing) / 2);
    EXPECT_LT(quarter, steady);

    // The line was made while motion was on. Its next text change must still read the current
    // setting and skip the animation.
    MeasureAnimationSwitch reduced(false);
    line->setSteady(false);
    EXPECT_EQ(line->textWidth(), stabilizing) << "at once";
}

// Holds one shown app, the view under test and a counter per callback. A test calls open once,
// then changes its state and passes it to set. The counters add up over the whole test, so a
// second click on the same button would be expected as 2.
class MeasureViewTest : public ::testing::Test {
protected:
    // The callbacks only count and never change the state, so a test has to make the change that
    // would follow a click itself.
    MeasureStepInputs inputs(AiAlignmentFlowState state) {
        MeasureStepInputs in;
        in.state = std::move(state);
        in.onStart = [this] { ++starts; };
        in.onStop = [this] { ++stops; };
        in.onCapture = [this] { ++captures; };
        in.onRedo = [this] { ++redos; };
        in.onAdvance = [this] { ++advances; };
        in.onConfirmLabelMismatch = [this] { ++confirms; };
        in.onCancelLabelMismatch = [this] { ++restarts; };
        in.onCancelAutoAdvance = [this] { ++cancels; };
        return in;
    }
    MeasureStepView* open(AiAlignmentFlowState state, QSize size = {420, 860}) {
        view = new MeasureStepView(shown.app.scheduler(), inputs(std::move(state)));
        // The window and host are sized before the view is added and the margins are removed, so
        // the view gets the full height. Tests at 519 and 520 pixels depend on that.
        shown.app.window().resize(size);
        shown.host->setGeometry(0, 0, size.width(), size.height());
        shown.column->setContentsMargins(0, 0, 0, 0);
        shown.column->addWidget(view);
        shown.settle();
        shown.advance(Millis(300));
        return view;
    }
    void set(const AiAlignmentFlowState& state) {
        // New inputs go into the existing view, so widgets found earlier can be kept. Each call
        // also moves virtual time by 150 ms, which counts towards running countdowns.
        view->setInputs(inputs(state));
        shown.settle();
        shown.advance(Millis(150));
    }
    template <typename T = QWidget>
    T* find(const char* key) {
        return view->findChild<T*>(key);
    }
    bool shows(const char* key) {
        QWidget* w = find(key);
        // Visibility is judged relative to the view, so a hidden parent inside it counts but the
        // window's own state does not. A widget that does not exist counts as not shown.
        return w && w->isVisibleTo(view);
    }
    // The label must exist, though it may be hidden, because the result of find is used directly.
    QString text(const char* key) { return find<QLabel>(key)->text(); }

    ShownApp shown{AppLocale::english(), {420, 860}};
    MeasureStepView* view = nullptr;
    int starts = 0, stops = 0, captures = 0, redos = 0, advances = 0, confirms = 0, restarts = 0, cancels = 0;
};

TEST_F(MeasureViewTest, BodyShowsTheRoundAndItsActions) {
    AiAlignmentFlowState state = round(2);
    // Guidance is looked up by the number of ways, here 2. The sentence is shown in the language
    // it came in, while the distances pass through the meter format: 1.25 becomes 1,3 and 2.04
    // becomes 2.
    state.micGuidanceByViaCount[2] = MicrophoneGuidance{1.25, 2.04, QString::fromUtf8("A um metro, apontado para o centro.")};
    open(state);
    EXPECT_EQ(text("ai_measure_count"), "0 of 2 measurements");
    EXPECT_EQ(text("ai_measure_instruction"), "Leave only Way 1 playing on the processor. When you're ready, tap Measure.");
    EXPECT_EQ(text("ai_mic_guidance_text"), QString::fromUtf8("A um metro, apontado para o centro.")) << "sent as is";
    EXPECT_EQ(text("ai_mic_guidance_distance"), "Distance: 1,3 to 2 m");
    auto* start = find<QPushButton>("ai_measure_start");
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(find<QPushButton>("ai_measure_redo")->isEnabled()) << "nothing captured yet";
    EXPECT_FALSE(shows("ai_measure_curve_card"));
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_measure_before_capture"));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(starts, 1);

    // Clicking Measure only raised a counter, so the finished round is written in by hand. Both
    // captures are present and viaIndex stands past the last way, which turns the main button into
    // "Next".
    state.captures["v0"] = captureOf("v0");
    state.captures["v1"] = captureOf("v1");
    state.viaIndex = 2;
    // The curve card appears once there is a frame with bins in it.
    state.latestFrame = flatFrame(-10, 0.9);
    set(state);
    shown.advance(Millis(50));
    EXPECT_TRUE(find<QPushButton>("ai_measure_redo")->isEnabled());
    auto* next = find<QPushButton>("ai_measure_advance");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->text(), "Next");
    EXPECT_TRUE(shows("ai_measure_curve_card"));
    EXPECT_EQ(text("ai_measure_count"), "2 of 2 measurements");
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_measure_round_complete"));
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("ai_measure_redo"), Qt::LeftButton);
    EXPECT_EQ(advances, 1);
    EXPECT_EQ(redos, 1);

    // While the labels await confirmation, the message moves to the confirmation box. The normal
    // error line and the advance button give way, so the user has to answer first.
    state.errorMessage = "The labels of the ways look swapped.";
    state.needsLabelConfirmation = true;
    set(state);
    shown.advance(Millis(50));
    EXPECT_FALSE(shows("ai_measure_error"));
    EXPECT_FALSE(shows("ai_measure_advance"));
    EXPECT_EQ(text("ai_label_mismatch_text"), "The labels of the ways look swapped.");
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_measure_label_confirmation"));
    QTest::mouseClick(find<QPushButton>("ai_label_mismatch_confirm"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("ai_label_mismatch_cancel"), Qt::LeftButton);
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(restarts, 1);

    // The error message is left in the state, so clearing the flag brings it back to the normal
    // error line. The details follow on a line of their own.
    state.needsLabelConfirmation = false;
    state.errorDetails = QStringList{"Way 2: no signal"};
    state.isLive = true;
    set(state);
    EXPECT_EQ(text("ai_measure_error"), "The labels of the ways look swapped.\nWay 2: no signal");
    EXPECT_FALSE(shows("ai_measure_advance")) << "no main button while live";
    EXPECT_TRUE(shows("ai_measure_redo"));
}

TEST_F(MeasureViewTest, BelowFiveHundredTwentyTheBodyIsCompact) {
    AiAlignmentFlowState state = round(2);
    state.latestFrame = flatFrame(-10, 0.9);
    // The limit is 520 pixels, so 519 is the tallest compact view.
    open(state, {420, 519});
    EXPECT_TRUE(view->isCompact());
    EXPECT_EQ(find("ai_measure_curve_card")->height(), MeasureStepView::kCompactCurveHeight);
    // Only the size changes here and no new inputs are set, so the layout must react to the resize
    // itself.
    view->resize(420, 900);
    shown.settle();
    EXPECT_FALSE(view->isCompact());
    EXPECT_GE(find("ai_measure_curve_card")->height(), 120);
    EXPECT_GT(find("ai_measure_curve_card")->height(), MeasureStepView::kCompactCurveHeight);
    state.latestFrame = AlignmentTfFrame{};
    set(state);
    EXPECT_FALSE(shows("ai_measure_curve_card")) << "an empty frame shows no curve card";
}

TEST_F(MeasureViewTest, LiveSheetFollowsThePhases) {
    AiAlignmentFlowState state = round(2);
    state.isLive = true;
    state.capture = CaptureProgress::plain(CapturePhase::live);
    state.latestFrame = flatFrame(-12, 0.85);
    state.latestLevel = levelAt(-28);
    // Progress is 0.6 and frameStable is unset. Capture therefore stays off, and its text names
    // the criterion it is waiting for.
    state.settling = CurveSettling{0.6, false, false};
    open(state);
    LiveMeasureModal* sheet = view->sheet();
    ASSERT_TRUE(view->showsSheet());
    auto modalText = [&](const char* key) { return sheet->findChild<QLabel*>(key)->text(); };
    auto modalShows = [&](const char* key) {
        QWidget* w = sheet->findChild<QWidget*>(key);
        return w && w->isVisibleTo(sheet);
    };
    // These two buttons are looked up once and used through all the phases, so the sheet has to
    // update them in place instead of building new ones.
    auto* capture = sheet->findChild<QPushButton*>("ai_measure_capture");
    auto* stop = sheet->findChild<QPushButton*>("ai_measure_stop");
    EXPECT_EQ(modalText("ai_capture_phase"), "Pink noise playing");
    EXPECT_EQ(modalText("ai_capture_target"), "Way 1");
    EXPECT_TRUE(modalShows("ai_pink_noise_chip"));
    EXPECT_TRUE(modalShows("ai_live_chart"));
    EXPECT_FALSE(capture->isEnabled()) << "not stable yet";
    EXPECT_EQ(capture->text(), "Waiting: Measurement stable");
    EXPECT_TRUE(modalShows("ai_settling_progress"));
    EXPECT_EQ(sheet->findChild<SettlingLine*>()->text(), QString::fromUtf8("Stabilizing…"));
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_live_sheet_live"));

    // Stability is held in both frameStable and settling, so the two are changed together to keep
    // the state consistent.
    state.frameStable = true;
    state.settling = CurveSettling{1.0, true, false};
    set(state);
    EXPECT_TRUE(capture->isEnabled());
    EXPECT_EQ(capture->text(), "Capture");
    EXPECT_EQ(sheet->findChild<SettlingLine*>()->text(), QString::fromUtf8("Steady — good to capture"));
    QTest::mouseClick(capture, Qt::LeftButton);
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(stops, 1);

    state.capture = CaptureProgress::plain(CapturePhase::readingDelay);
    // The assignment above replaced the whole capture, including its viaId, so the way is set
    // again.
    state.capture.viaId = "v0";
    // Two of the three readings are in, the second without a result. Slots 0 and 1 show a value
    // and a dash, and slot 2 still has its spinner.
    state.capture.readings = {0.0123, std::nullopt};
    set(state);
    EXPECT_EQ(modalText("ai_delay_reading_text_0"), "12.30 ms");
    EXPECT_EQ(modalText("ai_delay_reading_text_1"), QString::fromUtf8("—"));
    EXPECT_NE(sheet->findChild<QWidget*>("ai_delay_reading_2")->findChild<QWidget*>("ai_delay_reading_spinner"), nullptr);
    EXPECT_FALSE(capture->isVisibleTo(sheet)) << "no capture while reading";
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_live_sheet_reading_delay"));
    state.capture.readings = {0.0123, 0.0125, 0.0124};
    set(state);
    // findChild also finds hidden widgets, so the spinner has to be gone from the sheet, not just
    // hidden.
    EXPECT_EQ(sheet->findChild<QWidget*>("ai_delay_reading_spinner"), nullptr);

    state.capture = CaptureProgress::plain(CapturePhase::stored);
    state.capture.viaId = "v0";
    set(state);
    // The set call above has already moved 150 ms. After 650 ms a 7 s countdown has 6.35 s left,
    // which is rounded up to 7.
    shown.advance(Millis(500));
    auto* countdown = sheet->findChild<AutoAdvanceCountdown*>("ai_stored_countdown");
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(modalText("ai_capture_phase"), "Way 1 stored");
    EXPECT_EQ(countdown->secondsLeft(), 7);
    // This step and the next set bring the total to 1300 ms, leaving 5.7 s, shown as 6. A
    // countdown started again by the rebuild would have only 150 ms behind it and still show 7.
    shown.advance(Millis(500));
    set(state);  // a rebuild keeps the running countdown
    EXPECT_EQ(sheet->findChild<AutoAdvanceCountdown*>("ai_stored_countdown"), countdown);
    EXPECT_EQ(countdown->secondsLeft(), 6);
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_live_sheet_stored"));
    QTest::mouseClick(sheet->findChild<QPushButton*>("ai_stored_cancel_auto_advance"), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    // The cancel click only reached the counter, so the test sets the flag that follows from it.
    // Advancing then takes a button press.
    state.advancesByHand = true;
    set(state);
    QTest::mouseClick(sheet->findChild<QPushButton*>("ai_stored_advance"), Qt::LeftButton);
    EXPECT_EQ(advances, 1);

    state.capture = CaptureProgress::plain(CapturePhase::idle);
    state.isLive = false;
    set(state);
    shown.advance(Millis(300));
    EXPECT_FALSE(sheet->isVisible()) << "the sheet fades out at idle";
}

TEST_F(MeasureViewTest, SweepSheetShowsProgressDisagreementAndFailure) {
    AiAlignmentFlowState state = round(2, AlignmentEngineKind::sweep);
    state.mic = MicSelection{"Built-in", "Back", true, "", false, MicPlacement::back, "AVAudioSessionModeMeasurement"};
    // The sweep share is shown as a rounded percentage, 0.456 as 46%.
    state.capture = CaptureProgress::sweeping(1, 2, 0.456, false);
    state.latestLevel = levelAt(-30);
    state.latestFrame = flatFrame(-12, 0.9);
    open(state);
    LiveMeasureModal* sheet = view->sheet();
    auto modalText = [&](const char* key) { return sheet->findChild<QLabel*>(key)->text(); };
    auto* capture = sheet->findChild<QPushButton*>("ai_measure_capture");
    EXPECT_EQ(modalText("ai_capture_phase"), "Sweep 1 of 2");
    EXPECT_EQ(modalText("ai_sweep_progress_text"), "46%");
    EXPECT_EQ(sheet->findChild<QLabel*>("ai_mic_status")->toolTip(), "Back (camera) microphone");
    EXPECT_NE(sheet->findChild<QWidget*>("ai_sweep_chip"), nullptr);
    EXPECT_FALSE(capture->isEnabled());
    EXPECT_TRUE(sheet->meter()->isVisibleTo(sheet)) << "the meter while sweeping";
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_live_sheet_sweeping"));

    state.capture = CaptureProgress::plain(CapturePhase::curveReady);
    // 1.5 dB still passes as agreement. The note needs a larger value, as 1.6 shows below, so the
    // limit itself is not a disagreement.
    state.capture.repeatRulerDb = 1.5;
    state.isLive = true;
    set(state);
    EXPECT_FALSE(sheet->findChild<QLabel*>("ai_capture_disagreed")->isVisibleTo(sheet));
    state.capture.repeatRulerDb = 1.6;
    set(state);
    EXPECT_TRUE(sheet->findChild<QLabel*>("ai_capture_disagreed")->isVisibleTo(sheet));
    EXPECT_EQ(modalText("ai_capture_disagreed"),
              QString::fromUtf8("The sweeps disagreed by 1.6 dB — check the curve before storing."));
    EXPECT_TRUE(capture->isEnabled()) << "a capturable curve is ready";
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_live_sheet_curve_ready"));

    state.capture = CaptureProgress::plain(CapturePhase::failed);
    // An error message would replace the general failure text, so it is cleared before the phase
    // label is checked.
    state.errorMessage.reset();
    set(state);
    EXPECT_EQ(modalText("ai_capture_phase"), "The sweep produced no curve");
    EXPECT_FALSE(capture->isVisibleTo(sheet));
    // A failed sweep keeps the stop button and only renames it. Pressing "Close" still goes
    // through onStop.
    auto* stop = sheet->findChild<QPushButton*>("ai_measure_stop");
    EXPECT_EQ(stop->text(), "Close");
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_live_sheet_failed"));
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(stops, 1);

    state.capture = CaptureProgress::plain(CapturePhase::preparingProcessor);
    set(state);
    EXPECT_FALSE(stop->isEnabled()) << "the user waits for the preparation";
}

// A discarded sweep on a low screen shares the phase row, whose text shrinks to fit a narrow card.
TEST_F(MeasureViewTest, CompactPhaseRowScalesItsTextDownToFit) {
    AiAlignmentFlowState state = round(2, AlignmentEngineKind::sweep);
    state.capture = CaptureProgress::sweeping(3, 3, 0.2, true);
    state.capture.discardedSweep = true;
    state.latestLevel = levelAt(-30);
    // Height decides whether the discarded chip shares the phase row, and width decides whether
    // the text must shrink. At 519 pixels the chip is inline; 340 wide forces smaller text and 700
    // does not. At 520 the chip leaves the row and the text keeps its size even at 340.
    struct SizeCase {
        QSize size;
        bool inline_;
        bool scaled;
    };
    for (const SizeCase& c : {SizeCase{{340, 519}, true, true}, SizeCase{{700, 519}, true, false},
                              SizeCase{{340, 520}, false, false}}) {
        SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height());
        // The view of the last case is deleted right away, so open does not add a second one
        // beside it in the column. The comma keeps both calls under the condition; in the first
        // round there is no view yet.
        if (view) view->deleteLater(), QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        open(state, c.size);
        LiveMeasureModal* sheet = view->sheet();
        auto* phase = sheet->findChild<QLabel*>("ai_capture_phase");
        EXPECT_EQ(phase->text(), QString::fromUtf8("Sweep 3 of 3 — tiebreak"));
        QWidget* inlineChip = nullptr;
        // More than one chip can carry this name. The inline one is the visible chip whose top
        // lies level with the phase text.
        for (QWidget* chip : sheet->findChildren<QWidget*>("ai_capture_sweep_discarded"))
            if (chip->isVisibleTo(sheet) && chip->y() == phase->y()) inlineChip = chip;
        EXPECT_EQ(inlineChip != nullptr, c.inline_);
        const QFont normal = AppTypography::cardTitle(Qt::white).font(phase->font());
        // Qt reports a pixel size of -1 for a font set in points, so the point size is used then.
        // Both fonts go through the same function to be comparable.
        const auto sizeOf = [](const QFont& f) { return f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF(); };
        EXPECT_EQ(sizeOf(phase->font()) < sizeOf(normal), c.scaled);
        EXPECT_LE(QFontMetrics(phase->font()).horizontalAdvance(phase->text()), phase->width()) << "not cut";
        if (inlineChip) EXPECT_LE(inlineChip->geometry().right(), sheet->card()->width() - 18) << "the chip stays on the card";
        if (c.scaled) EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_live_sheet_compact_tiebreak"));
    }
}

TEST_F(MeasureViewTest, AutomationBadgeFollowsTheProcessorAndTurnsAmberWithANote) {
    AiAlignmentFlowState state = round(2);
    // The automation fields belong to the inputs and not to the flow state. This test therefore
    // builds the view itself and calls setInputs directly, as open and set would start from fresh
    // inputs without them.
    MeasureStepInputs in = inputs(state);
    in.automationOn = true;
    view = new MeasureStepView(shown.app.scheduler(), in);
    shown.column->addWidget(view);
    shown.settle();
    auto* badge = find<AutomationBadge>("ai_measure_automation_badge");
    ASSERT_NE(badge, nullptr);
    const QuorvalenTheme& colors = QuorvalenTheme::of(badge);
    EXPECT_EQ(badge->text(), "Way 1: isolation not yet confirmed on the processor");
    EXPECT_EQ(badge->color(), colors.success);
    EXPECT_EQ(text("ai_measure_instruction"),
              "Tap Measure: the app isolates Way 1 on the processor and measures only after confirming it.");

    in.isolatedViaId = "v0";
    in.automationNote = "The processor did not confirm the mute on Ch 2.";
    // No time is advanced after this call, so the checks see the first moment of the change: the
    // new text is already there, while the colour has yet to reach amber.
    view->setInputs(in);
    EXPECT_EQ(badge->text(), QString::fromUtf8("Way 1 on air · Ch 1, Ch 4"));
    EXPECT_NE(badge->color(), colors.warning) << "the colour moves over 260 ms";
    // The old text lives on in a child of its own, which shrinks away while the badge already
    // reports the new one.
    auto* leaving = badge->findChild<LeavingText*>("ai_measure_automation_text_leaving");
    ASSERT_NE(leaving, nullptr);
    EXPECT_TRUE(leaving->isVisible());
    EXPECT_EQ(leaving->text(), "Way 1: isolation not yet confirmed on the processor");
    // Halfway through the text change a wide range is accepted, so the check does not depend on
    // the exact easing curve.
    shown.advance(AutomationBadge::kTextChange / 2);
    EXPECT_GT(leaving->progress(), 0.2);
    EXPECT_LT(leaving->progress(), 0.8);
    EXPECT_TRUE(leaving->isVisible()) << "still shrinking halfway";
    shown.advance(AutomationBadge::kColorChange + Millis(40));
    EXPECT_EQ(badge->color(), colors.warning);
    EXPECT_FALSE(leaving->isVisible()) << "gone once the new text is in";
    EXPECT_EQ(text("ai_measure_automation_badge_note"), in.automationNote);
    // A busy text takes precedence over the isolation status, although isolatedViaId is still set.
    in.automationBusy = QString::fromUtf8("Releasing the alignment ways…");
    view->setInputs(in);
    EXPECT_EQ(badge->text(), QString::fromUtf8("Releasing the alignment ways…"));
    EXPECT_NE(badge->findChild<QWidget*>("ai_measure_automation_spinner"), nullptr);
}

TEST(FinalInversionSignView, InPlaceOrUndone) {
    // The way is named only while the inversion is in place; the undone sign ignores the label it
    // was given.
    ShownApp shown;
    auto* inPlace = new FinalInversionSign(true, "Way 2");
    auto* undone = new FinalInversionSign(false, "Way 2");
    shown.column->addWidget(inPlace);
    shown.column->addWidget(undone);
    shown.settle();
    EXPECT_EQ(inPlace->text(), QString::fromUtf8("Way 2: inverted ✓"));
    EXPECT_EQ(undone->text(), "Undone");
}

}  // namespace
}  // namespace quorvalen
