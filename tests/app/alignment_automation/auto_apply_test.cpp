/*
 * Tests the automatic mode, which writes an alignment plan to a simulated processor step by step.
 * A plan is stored and loaded, its ways are mapped to channels, and the steps are built from the
 * differences between the plan and the processor. Applying a step first stores a backup, then
 * writes and confirms each value, and the backup can later be restored. After at least one applied
 * step, the outcome can be reported with a read-back of the processor. Most tests follow this
 * order, and disturb one point of it to check the messages, counts and state that remain.
 */
#include <QRegularExpression>
#include <QSignalSpy>

#include "auto_apply_fixture.h"
#include "support/plan_way.h"
#include "services/http_ai_alignment_api_client.h"
#include "support/local_http_server.h"

namespace quorvalen::testing {
namespace {

using Json = nlohmann::json;

// Gain -3 dB, high-pass 80 Hz LR24, low-pass 1.8 kHz BW12, 1.25 ms, inverted.
ViaTarget fullWay(const char* id, std::vector<int> channels = {}) {
    // Without channels the way brings none of its own, and the stored mapping or the user has to
    // supply them.
    return PlanWay(id).gain(-3.0).hpf(80, Slope("24DBLKR")).lpf(1800, Slope("12DBBTW")).delay(1.25).inverted().on(
        std::move(channels));
}

// Turns each write into one line such as "0 Gain: -3.0 dB -> -2.9 dB". The labels and values
// follow the active language, so expected rows depend on it.
QStringList rows(const AutoStep& step) {
    QStringList texts;
    for (const PlannedWrite& w : *step.writes)
        texts << QStringLiteral("%1 %2: %3 -> %4").arg(w.channel).arg(w.label, w.from, w.to);
    return texts;
}

// The reference points into the controller's own list, so use it before the steps are built again.
const AutoStep& stepOf(const AutoApplyController& a, AutoStepKind kind) {
    for (const AutoStep& step : a.steps())
        if (step.kind == kind) return step;
    // Asking for a step the plan does not have, such as gain when the gains are kept, fails the
    // test instead of returning an unrelated step.
    throw std::runtime_error("no such step");
}

using AutoApply = AutoApplyFixture;

// A playing Sarvik whose channels 0 and 1 already hold fullWay.
SimulatedProcessorState holdingThePlan() {
    SimulatedProcessorState start = SimulatedProcessorState::neutral(ProcessorProfile::sarvik());
    start.masterTenths = -200;
    // The remaining channels sit at -6.0 dB, so a mix-up with the planned -3.0 dB would show.
    for (SimulatedChannel& c : start.channels) c.gainTenths = -60;
    for (int ch : {0, 1}) {
        SimulatedChannel& c = start.channels[size_t(ch)];
        // Gains are held in tenths of a dB: -30 is the plan's -3.0 dB.
        c.gainTenths = -30;
        c.hpfHz = 80;
        c.hpfSlope = "24DBLKR";
        c.lpfHz = 1800;
        c.lpfSlope = "12DBBTW";
        // The plan's 1.25 ms in samples, at 48 samples per millisecond: 1.25 * 48 = 60.
        c.delaySamples = 60;
        c.inverted = true;
    }
    return start;
}

TEST_F(AutoApply, LoadTakesThePlanWithItsOwnChannelsIntoTheMapping) {
    automatic->load();
    EXPECT_FALSE(automatic->plan()) << "nothing stored";
    // Valid JSON, but a list and not a plan, so the load has to end without one.
    ASSERT_TRUE(preferences.setString("dc_plan", "[]"));
    automatic->load();
    EXPECT_FALSE(automatic->plan());

    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    // The saved mapping disagrees with the plan about "low" and knows a way, "old", that the plan
    // does not have.
    ASSERT_TRUE(store.saveMapping(id, {{"low", {4}}, {"old", {9}}}));
    storePlan({fullWay("low", {0, 1}), fullWay("top", {3, 2}), fullWay("mid")});
    QSignalSpy notified(automatic.get(), &AutoApplyController::changed);
    automatic->load();
    // The load changes the plan and the mapping but notifies once.
    EXPECT_EQ(notified.count(), 1);
    // "low" keeps its saved channel 4 although the plan says 0 and 1, "top" is taken from the plan
    // in its own order, and "old" stays. "mid" has no channels anywhere and remains unmapped.
    const ChannelsByVia expected{{"low", {4}}, {"old", {9}}, {"top", {3, 2}}};
    EXPECT_EQ(automatic->mapping(), expected) << "a way keeps its mapped channels";
    EXPECT_EQ(store.loadMapping(id), expected);
    EXPECT_EQ(automatic->unmappedVias(), std::vector<QString>{"mid"});
    EXPECT_FALSE(automatic->isMappingComplete());
    // Channels of all other ways count, even of one outside the plan: 4 from "low", 9 from "old",
    // and 2 and 3 from "top".
    EXPECT_EQ(automatic->channelsTakenBy("mid"), (std::set<int>{2, 3, 4, 9}));

    // Channels set by hand are stored in ascending order, so 7, 5 becomes 5, 7. With "mid" mapped,
    // nothing blocks the start.
    ASSERT_TRUE(automatic->setChannelsForVia("mid", {7, 5}));
    EXPECT_EQ(automatic->mapping().at("mid"), (std::vector<int>{5, 7}));
    EXPECT_TRUE(automatic->canStart());
    EXPECT_FALSE(automatic->hasBackup());
    EXPECT_EQ(store.loadMapping("unknown"), ChannelsByVia{}) << "kept under the processor's remote id";
}

TEST_F(AutoApply, AnUnrecognizedCutKeepsTheStepsFromBeingBuilt) {
    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    ViaTarget way = fullWay("low", {0});
    // The way has a low-pass frequency but no slope, only the text that could not be interpreted.
    way.lpfSlope.reset();
    way.lpfUnrecognizedKind = "LR-24";
    storePlan({way});
    automatic->load();
    EXPECT_TRUE(automatic->isMappingComplete());
    // The mapping is complete, so the unrecognized cut alone prevents the start, and buildSteps
    // leaves the list empty.
    EXPECT_FALSE(automatic->canStart());
    automatic->buildSteps();
    EXPECT_TRUE(automatic->steps().empty());
}

// One comparison of a target with the processor: present adjusts the controller's values first,
// and rows lists what the step of the given kind should then contain.
struct ThresholdCase {
    const char* name;
    ViaTarget target;
    std::function<void(DeviceControlController&)> present;
    AutoStepKind kind;
    QStringList rows;
};

TEST_F(AutoApply, StepsHoldOnlyWhatDiffersFromTheProcessor) {
    // Keeps the labels in the expected rows in English for the whole test.
    ActiveLanguage english;
    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    const auto way = [] { return PlanWay("w").on({0}); };
    // The pairs of rows bracket the tolerances: a gain 0.04 dB away is left alone and 0.06 dB is
    // written; a high-pass 0.6 Hz away keeps its frequency and 2 Hz does not. A frequency still
    // reads "Off" while its slope is off, and a high-pass without a slope plans nothing.
    const std::vector<ThresholdCase> cases{
        {"gain 0.04 dB away", way().gain(-2.96), [](auto& c) { c.previewGain(0, -3.0); }, AutoStepKind::gain, {}},
        {"gain 0.06 dB away", way().gain(-2.94), [](auto& c) { c.previewGain(0, -3.0); }, AutoStepKind::gain,
         {"0 Gain: -3.0 dB -> -2.9 dB"}},
        {"high-pass 0.6 Hz away", way().hpf(80, Slope("24DBLKR")),
         [](auto& c) { c.previewHpfFreq(0, 80.6); }, AutoStepKind::crossover,
         {"0 HPF slope: Off -> Linkwitz-Riley 24 dB/oct"}},
        {"high-pass 2 Hz away", way().hpf(80, Slope("24DBLKR")),
         [](auto& c) { c.previewHpfFreq(0, 82); }, AutoStepKind::crossover,
         {"0 HPF: Off -> 80 Hz", "0 HPF slope: Off -> Linkwitz-Riley 24 dB/oct"}},
        {"high-pass without a slope", way().hpf(300), [](auto&) {}, AutoStepKind::crossover, {}},
        {"low-pass in kHz", way().lpf(1800, Slope("OFF")), [](auto&) {}, AutoStepKind::crossover,
         {"0 LPF: Off -> 1.80 kHz"}},
        {"delay 0.005 ms away", way().delay(0.005), [](auto&) {}, AutoStepKind::delay, {}},
        {"delay", way().delay(1.25), [](auto&) {}, AutoStepKind::delay, {"0 Delay: 0.00 ms -> 1.25 ms"}},
        {"polarity", way().inverted(), [](auto&) {}, AutoStepKind::polarity,
         {QString::fromUtf8("0 Polarity: 0° -> 180°")}},
    };
    for (const ThresholdCase& c : cases) {
        // Each case starts from a neutral processor, and the forced sync brings the controller
        // back to it. Without that, values set by the previous case would carry over.
        processor.setState(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
        auto synced = slotOf(controller->sync(true));
        clock.advance(Millis(20000));
        c.present(*controller);
        storePlan({c.target});
        automatic->load();
        automatic->buildSteps();
        // All five steps exist even when they have nothing to write; only their contents depend on
        // the differences.
        ASSERT_EQ(automatic->steps().size(), 5u) << c.name;
        EXPECT_EQ(rows(stepOf(*automatic, c.kind)), c.rows) << c.name;
    }
}

TEST_F(AutoApply, OnlyChannelsTheProcessorHasArePlanned) {
    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    // This model has 12 channels, 0 to 11, so 12 and -1 are dropped and only 11 is planned.
    storePlan({PlanWay("w").gain(-6.0).on({12, 11, -1})});
    automatic->load();
    automatic->buildSteps();
    EXPECT_EQ(rows(stepOf(*automatic, AutoStepKind::gain)), QStringList{"11 Gain: +0.0 dB -> -6.0 dB"});
    EXPECT_EQ(automatic->stepIndex(), 0);
    EXPECT_EQ(automatic->currentStep()->kind, AutoStepKind::prepare);
}

TEST_F(AutoApply, APlanThatKeepsTheGainsNeverTouchesThem) {
    SimulatedProcessorState start = playing(ProcessorProfile::sarvik(), -45);
    connectTo(start);
    // The second argument tells the plan to keep the processor's gains.
    storePlan({fullWay("w", {0, 1})}, true);
    automatic->load();
    automatic->buildSteps();
    // There is no gain step at all, not just an empty one.
    std::vector<AutoStepKind> kinds;
    for (const AutoStep& step : automatic->steps()) kinds.push_back(step.kind);
    EXPECT_EQ(kinds, (std::vector<AutoStepKind>{AutoStepKind::prepare, AutoStepKind::crossover, AutoStepKind::delay,
                                                 AutoStepKind::polarity}));
    // The prepare step normally works on gains too, so it has to leave them out as well.
    for (const PlannedWrite& w : *automatic->steps()[0].writes) EXPECT_NE(w.label, "Gain");
    applyAll();
    restore();
    EXPECT_EQ(automatic->message(), "Previous state restored to the processor.");
    for (const SimulatedChannel& c : processor.state().channels) EXPECT_EQ(c.gainTenths, -45);
    // The gains could also match because they were written back unchanged, so the commands of
    // another restore are examined from this point on.
    const auto from = processor.commands().size();
    restore();
    static const QRegularExpression gainWrite(QStringLiteral("\\A\\[100\\]\\[\\d+\\]"));
    for (const QString& command : writesSince(from)) EXPECT_FALSE(gainWrite.match(command).hasMatch()) << command.toStdString();
}

TEST_F(AutoApply, EveryStepAppliedLeavesThePlanOnTheChannelsStillMuted) {
    const SimulatedProcessorState start = holdingThePlan();
    connectTo(start);
    storePlan({fullWay("w", {0, 1})});
    automatic->load();
    automatic->buildSteps();
    EXPECT_TRUE(stepOf(*automatic, AutoStepKind::gain).isEmpty()) << "built against the processor before zeroing";

    // applyAll decides whether a step is empty when it reaches it, not when it was built. The gain
    // step, empty above, can therefore be applied once prepare has changed the processor.
    applyAll();
    EXPECT_TRUE(automatic->isFinished());
    for (int ch : {0, 1}) {
        const SimulatedChannel& held = processor.state().channels[size_t(ch)];
        // Mute is the one difference allowed from the starting state; gain, cuts, delay and
        // polarity must all be back at the plan's values.
        SimulatedChannel expected = start.channels[size_t(ch)];
        expected.muted = true;
        EXPECT_EQ(held, expected) << "channel " << ch;
    }
    // Channels outside the plan are muted too, and stay so.
    for (const SimulatedChannel& c : processor.state().channels) EXPECT_TRUE(c.muted);
    int ok = 0, failed = 0;
    for (const AutoStep& step : automatic->steps()) {
        ok += step.okCount();
        failed += step.failedCount();
        EXPECT_TRUE(step.done || step.isEmpty());
    }
    EXPECT_GT(ok, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(automatic->hasBackup());
}

TEST_F(AutoApply, WithPrepareSkippedAProcessorHoldingThePlanHasNothingToWrite) {
    const SimulatedProcessorState start = holdingThePlan();
    connectTo(start);
    storePlan({fullWay("w", {0, 1})});
    automatic->load();
    automatic->buildSteps();
    // Skipping prepare leaves the processor as it was, already equal to the plan, so the later
    // steps find no difference.
    automatic->skipCurrentStep();
    while (const AutoStep* step = automatic->currentStep()) {
        EXPECT_TRUE(step->isEmpty()) << autoStepKindText(step->kind).toStdString();
        automatic->goToNextStep();
    }
    EXPECT_FALSE(automatic->canReportOutcome()) << "nothing was applied";
    // A backup is made when a step is applied, and none was.
    EXPECT_FALSE(automatic->hasBackup());
}

TEST_F(AutoApply, WritesThatDoNotConfirmAreCountedAndPlannedAgain) {
    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    storePlan({PlanWay("w").gain(-3.0).on({0, 1, 2, 3, 4, 5, 6, 7, 8})});
    automatic->load();
    automatic->buildSteps();
    // Passes over prepare so that the gain step is the current one.
    automatic->skipCurrentStep();
    // The rule says whether a command takes effect. Writes to channels 2 and 5 are lost; reads
    // give -1 from writeChannel and pass.
    processor.setLandingRule([](const QString& command) {
        const int channel = writeChannel(command);
        return channel != 2 && channel != 5;
    });
    apply();
    EXPECT_EQ(automatic->currentStep()->failedCount(), 2);
    EXPECT_EQ(automatic->message(), "2 of 9 were not confirmed. Review those channels before moving on.");

    ActiveLanguage spanish(AppLocale::spanish());
    // Plans again from the current values. Seven of the nine channels now hold -3.0 dB and drop
    // out, so the second attempt counts 2 of 2.
    automatic->restart();
    automatic->skipCurrentStep();
    apply();
    EXPECT_EQ(automatic->message(), "2 de 2 no se confirmaron. Revisa esos canales antes de continuar.");
    // The value of an unconfirmed channel is not known, so the row says so in place of a starting
    // value.
    QStringList replanned = rows(*automatic->currentStep());
    EXPECT_EQ(replanned, QStringList({"2 Ganancia: sin confirmar -> -3.0 dB", "5 Ganancia: sin confirmar -> -3.0 dB"}))
        << "only what still differs, and every target of a channel not confirmed";
}

TEST_F(AutoApply, TwoRunsKeepOneBackupThatRestoresTheFirstState) {
    const SimulatedProcessorState start = SimulatedProcessorState::sample(ProcessorProfile::sarvik());
    connectTo(start);
    storePlan({fullWay("w", {0, 1, 2})});
    automatic->load();
    // With nothing applied yet there is no backup, and the restore only leaves a message.
    restore();
    EXPECT_EQ(automatic->message(), "There is no saved state to restore.");
    automatic->buildSteps();
    applyAll();
    automatic->load();
    EXPECT_TRUE(automatic->hasBackup());
    // The second plan touches channel 5, which the first one did not use.
    storePlan({PlanWay("w").gain(4.0).delay(3.0).on({5})});
    automatic->load();
    automatic->buildSteps();
    applyAll();
    restore();
    EXPECT_EQ(automatic->message(), "Previous state restored to the processor.");
    // The state from before the first run comes back on all channels, so the second run did not
    // replace the backup with its own starting point.
    EXPECT_EQ(processor.state().channels, start.channels);
    // A restore also resets the progress: the first step is current again, and no step or write
    // keeps its earlier result.
    EXPECT_EQ(automatic->stepIndex(), 0);
    for (const AutoStep& step : automatic->steps()) {
        EXPECT_FALSE(step.done);
        for (const PlannedWrite& w : *step.writes) EXPECT_FALSE(w.outcome);
    }
    EXPECT_FALSE(automatic->busy());
}

TEST_F(AutoApply, ARestoreNamesTheChannelsThatDidNotConfirm) {
    connectTo(SimulatedProcessorState::sample(ProcessorProfile::sarvik()));
    storePlan({fullWay("w", {0})});
    automatic->load();
    automatic->buildSteps();
    // The prepare step alone is enough to create the backup.
    apply();
    // Set only after the step was applied, so the lost writes are those of the restore.
    processor.setLandingRule([](const QString& command) {
        const int channel = writeChannel(command);
        return channel != 1 && channel != 4;
    });
    restore();
    EXPECT_TRUE(automatic->restoreIncomplete());
    // Channels are counted from 0 in the code and from 1 in messages: 1 and 4 appear as Ch 2 and
    // Ch 5.
    EXPECT_EQ(automatic->message(),
              "Restore not confirmed on: Ch 2, Ch 5. The previous settings are still saved to try again.");
    EXPECT_TRUE(automatic->hasBackup());
    // The backup must remain in the preferences too, not just in the controller, or a retry after
    // a restart would find nothing.
    EXPECT_TRUE(store.loadBackup(id, ProcessorProfile::sarvik()));
}

TEST_F(AutoApply, ABackupChannelThisModelLacksIsNamedAndTheRestIsWritten) {
    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    // Writes a backup straight into the preferences under the processor's id. Index 14 is beyond
    // this model's 12 channels; index 3 exists.
    ASSERT_TRUE(preferences.setString(
        std::string("dc_backup_") + id.toStdString(),
        R"({"channels": [{"index": 14, "gain_db": -2}, {"index": 3, "gain_db": -4.5, "muted": true}]})"));
    storePlan({fullWay("w", {0})});
    automatic->load();
    automatic->buildSteps();
    restore();
    EXPECT_EQ(automatic->message(),
              "Restore not confirmed on: Ch 15. The previous settings are still saved to try again.");
    // The impossible channel does not stop the others: -4.5 dB arrives as -45 tenths.
    EXPECT_EQ(processor.state().channels[3].gainTenths, -45);
    EXPECT_TRUE(processor.state().channels[3].muted);
}

TEST_F(AutoApply, ABackupThatCannotBeStoredWritesNothing) {
    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    storePlan({fullWay("w", {0})});
    automatic->load();
    automatic->buildSteps();
    // Writes start to fail only after the plan is stored and loaded, so the backup is what cannot
    // be saved.
    preferences.setWritesFailForTesting(true);
    const auto from = processor.commands().size();
    auto slot = slotOf(automatic->applyCurrentStep());
    clock.advance(Millis(60000));
    ASSERT_TRUE(slot.isDone());
    // The operation ends normally but reports false. No command may reach the processor while
    // there is no stored way back.
    EXPECT_FALSE(slot.result());
    EXPECT_TRUE(writesSince(from).isEmpty());
    EXPECT_FALSE(automatic->currentStep()->done);
    EXPECT_FALSE(automatic->busy());
    EXPECT_TRUE(automatic->message());
}

// The parameter is an index into linkFaults(), whose entries pair a name with a function that
// disturbs the processor.
class AutoApplyFaults : public AutoApplyFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(AutoApplyFaults, ThePrepareStepRaisesNothingAndEnds) {
    connectTo(playing(ProcessorProfile::lumetra(), -60));
    storePlan({fullWay("w", {0, 1, 2, 3, 4, 5})});
    automatic->load();
    automatic->buildSteps();
    // The fault is introduced after the steps are built, so that it hits the writes and not the
    // planning.
    linkFaults()[GetParam()].second(processor);
    apply();
    EXPECT_TRUE(automatic->currentStep()->done);
    EXPECT_FALSE(automatic->busy());
    // Even with a faulty link nothing may become louder; the fault's name tells which run failed.
    EXPECT_TRUE(rose().empty()) << linkFaults()[GetParam()].first;
}

// The values must be valid indexes of linkFaults(). An entry added there is not run until its
// index is added here.
INSTANTIATE_TEST_SUITE_P(Faults, AutoApplyFaults, ::testing::Values(0u, 1u, 2u));

TEST_F(AutoApply, TheOutcomeGoesWithTheReadBackAndTheRating) {
    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    storePlan({fullWay("w", {0})});
    automatic->load();
    automatic->buildSteps();
    EXPECT_FALSE(automatic->canReportOutcome());
    apply();
    // apply does not move on, so this begins with the prepare step again and then goes through the
    // rest.
    applyAll();
    ASSERT_TRUE(automatic->canReportOutcome());

    report();
    ASSERT_EQ(outbox->submitted.size(), 1u);
    // These names refer to an element of the outbox's list and are read before the next report
    // adds to it, which may move its elements.
    const auto& [session, outcome] = outbox->submitted[0];
    EXPECT_EQ(session, "s-9");
    // The fixture's clock stands at 18:00 plus 250 ms, written with three decimals as there are no
    // further microseconds.
    EXPECT_EQ(outcome["appliedAt"], "2026-12-15T18:00:00.250Z");
    EXPECT_EQ(outcome["appliedPlan"], Json(automatic->plan()->toJson()));
    EXPECT_EQ(outcome["readback"]["channels"].size(), 12u);
    EXPECT_EQ(outcome["readback"]["channels"][0]["gain_db"], -3.0);
    EXPECT_FALSE(outcome.contains("technicianRating") || outcome.contains("technicianComment"));

    // Adding 17 microseconds makes the time 250017 microseconds past the second, so six decimals
    // are written. It also shows that the clock is read for each report.
    now += std::chrono::microseconds(17);
    report(4, "Tight low end");
    ASSERT_EQ(outbox->submitted.size(), 2u);
    EXPECT_EQ(outbox->submitted[1].second["technicianRating"], 4);
    EXPECT_EQ(outbox->submitted[1].second["technicianComment"], "Tight low end");
    EXPECT_EQ(outbox->submitted[1].second["appliedAt"], "2026-12-15T18:00:00.250017Z");
    // An empty comment is left out of the outcome like an absent one.
    report(2, "");
    EXPECT_FALSE(outbox->submitted[2].second.contains("technicianComment"));
}

TEST_F(AutoApply, NoReadBackNoOutcome) {
    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    storePlan({fullWay("w", {0})});
    automatic->load();
    automatic->buildSteps();
    apply();
    // The processor goes silent after the step was applied, so reporting is allowed but the
    // read-back fails.
    processor.setAnswering(false);
    report();
    // Nothing is queued without a read-back; the message asks for a new run instead.
    EXPECT_TRUE(outbox->submitted.empty());
    EXPECT_EQ(automatic->message(), QString::fromUtf8("Could not read the processor back. The outcome was not sent — "
                                                      "reconnect and run the automatic mode again."));
}

TEST_F(AutoApply, WithoutASessionOrAnOutboxNothingIsReported) {
    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    // An absent session and an empty one are treated alike: a step was applied, yet there is
    // nothing to report to.
    for (const auto& session : {std::optional<QString>(), std::optional<QString>("")}) {
        storePlan({fullWay("w", {0})}, false, session);
        automatic->load();
        automatic->buildSteps();
        apply();
        EXPECT_FALSE(automatic->canReportOutcome());
    }
    storePlan({fullWay("w", {0})});
    // The plan has a session this time, so the absent outbox is the only reason why reporting is
    // refused.
    auto withoutOutbox = AutoApplyController::create(controller, preferences, nullptr);
    withoutOutbox->load();
    withoutOutbox->buildSteps();
    withoutOutbox->skipCurrentStep();
    run(slotOf(withoutOutbox->applyCurrentStep()));
    // Index 1 is the gain step, as prepare was skipped.
    EXPECT_TRUE(withoutOutbox->steps()[1].done);
    EXPECT_FALSE(withoutOutbox->canReportOutcome());
    // TearDown disposes only the fixture's own controller.
    withoutOutbox->dispose();
}

TEST_F(AutoApply, ADisposedControllerRunsOnSilently) {
    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    storePlan({fullWay("w", {0})});
    automatic->load();
    automatic->buildSteps();
    QSignalSpy notified(automatic.get(), &AutoApplyController::changed);
    auto slot = slotOf(automatic->applyCurrentStep());
    // The step has started, but the clock has not moved, so most of its work still lies ahead.
    automatic->dispose();
    clock.advance(Millis(120000));
    ASSERT_TRUE(slot.isDone());
    EXPECT_EQ(notified.count(), 1) << "only the start of the step, before disposal";
    EXPECT_TRUE(automatic->currentStep()->done);
    // Disposal silences the notifications but does not abandon the step, which would leave the
    // processor half written.
    EXPECT_TRUE(processor.state().channels[0].muted);
}

TEST_F(AutoApply, StepTextsFollowTheActiveLanguage) {
    ActiveLanguage language(AppLocale::brazilianPortuguese());
    EXPECT_EQ(autoStepTitle(AutoStepKind::delay), "Delay");
    EXPECT_EQ(autoStepTitle(AutoStepKind::crossover), "Crossover");
    EXPECT_EQ(autoStepSubtitle(AutoStepKind::gain), "Aplica o ganho de cada via.");
    // Changes the language in place; texts are looked up on each call, so the next ones are
    // English.
    language.use(AppLocale::english());
    EXPECT_EQ(autoStepTitle(AutoStepKind::prepare), "Prepare for measuring");
    // This text names the kind itself and is not translated.
    EXPECT_EQ(autoStepKindText(AutoStepKind::polarity), "AutoStepKind.polarity");
}

}  // namespace
}  // namespace quorvalen::testing

namespace quorvalen::testing {
namespace {

TEST_F(AutoApply, TheOutcomeIsDeliveredToTheServiceOfThePlan) {
    LocalHttpServer server;
    // The path contains the session id from the stored plan, so an outcome sent for another
    // session would not match it.
    server.answer("/v1/sessions/s-9/outcome", ScriptedAnswer::json(201, nlohmann::json::object()));
    Scheduler* scheduler = &clock;
    const QString base = server.address().toString();
    // A delivering outbox replaces the recording one and shares the same preferences. Its factory
    // supplies an HTTP client with a fixed token.
    auto delivering = std::make_shared<OutcomeOutbox>(
        sharedPreferences, [base, scheduler]() -> QCoro::Task<std::shared_ptr<AiAlignmentApiClient>> {
            co_return std::make_shared<HttpAiAlignmentApiClient>(
                base, [](bool) -> QCoro::Task<std::optional<QString>> { co_return QString("tok"); }, *scheduler);
        });
    // No clock function is passed, so the time in the outcome cannot be compared with a fixed
    // value, only by its form.
    auto reporting = AutoApplyController::create(controller, preferences, delivering);
    connectTo(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
    storePlan({PlanWay("w").gain(-3.0).on({0})});
    reporting->load();
    reporting->buildSteps();
    // Applies just the prepare step, which is enough to allow a report.
    run(slotOf(reporting->applyCurrentStep()));
    auto sent = slotOf(reporting->reportOutcome(5, QString("fine")));
    // The simulated clock drives the read-back, but the request goes over a real socket. The test
    // therefore advances the clock first and then waits in real time for the server and the
    // result.
    clock.advance(Millis(20000));
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(LocalHttpServer::waitFor([&] { return sent.isDone(); }));
    const RecordedRequest& request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    const auto body = nlohmann::json::parse(request.body.toStdString());
    EXPECT_EQ(body["technicianRating"], 5);
    EXPECT_EQ(body["technicianComment"], "fine");
    EXPECT_EQ(body["appliedPlan"]["session_id"], "s-9");
    // Accepts three or six decimals, since the microseconds are written only when there are any.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?Z\\z"))
                    .match(QString::fromStdString(body["appliedAt"].get<std::string>()))
                    .hasMatch());
    EXPECT_TRUE(delivering->pending().empty()) << "accepted, nothing kept";
    // This controller was created by the test, so TearDown does not cover it.
    reporting->dispose();
}

}  // namespace
}  // namespace quorvalen::testing
