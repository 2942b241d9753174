/*
 * Checks the level-setup step of the alignment flow at two depths. The text helpers are called
 * directly with hand-built flow states, and the views are shown in a small test app, fed through
 * setInputs and read back through their labels, chips, buttons and meters. The views take their
 * whole input again on each update, so a test changes a state, passes it in and, where something
 * fades or moves, advances the scheduler before looking. Haptics and the animation setting are
 * process-wide, so small scoped helpers put them back when they go out of scope.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/motion/motion_settings.h"
#include "l10n/app_localizations.h"
#include "screen_fixture.h"
#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/level_setup/level_meter.h"
#include "screens/ai_alignment/widgets/level_setup/level_setup_view.h"
#include "screens/ai_alignment/widgets/neon_logo.h"
#include "screens/ai_alignment/widgets/tolvar_neon_meter.h"
#include "services/haptic_feedback.h"
#include "theme/quorvalen_theme.h"
#include "widgets/processor_wait_indicator.h"

namespace quorvalen {
namespace {

const AppLocalizations& english() { return lookupAppLocalizations(AppLocale::english()); }

// Builds a flow state at the level-setup step with no reading yet. The via count matters beyond
// the list itself, because the target window is looked up from it. The vias get the ids v0, v1 and
// so on and no channels.
AiAlignmentFlowState levelState(int vias = 1, AlignmentEngineKind engine = AlignmentEngineKind::sweep) {
    AiAlignmentFlowState state;
    state.step = AiAlignmentStep::levelSetup;
    for (int i = 0; i < vias; ++i) state.vias << AiViaConfig{QStringLiteral("v%1").arg(i), "woofer", {}, {}};
    state.engineKind = engine;
    return state;
}

// Takes the state by value, so the caller's own state stays without a reading and can serve as the
// base for the next one. The middle field, the reference level, is left empty here; the loopback
// test fills it itself.
AiAlignmentFlowState reading(AiAlignmentFlowState state, double level, bool clipped = false) {
    state.levelReading = LevelSetupReading{level, std::nullopt, clipped};
    return state;
}

// Switches the process-wide animation setting for one scope. The old value is stored in the
// initialiser list, which runs before the body changes the setting, and the destructor restores it
// even when a failed ASSERT leaves the test early.
struct AnimationSwitch {
    explicit AnimationSwitch(bool enabled) : before(MotionSettings::animationsEnabled()) {
        MotionSettings::setAnimationsEnabled(enabled);
    }
    ~AnimationSwitch() { MotionSettings::setAnimationsEnabled(before); }
    bool before;
};

// Counts the medium impacts played while it lives.
struct HapticCount {
    // The receiver captures this object's address, so the destructor has to clear it, and the
    // object must stay where it was built while it is installed.
    HapticCount() {
        HapticFeedback::setReceiverForTesting([this](HapticImpact impact) {
            if (impact == HapticImpact::medium) ++medium;
        });
    }
    ~HapticCount() { HapticFeedback::setReceiverForTesting({}); }
    int medium = 0;
};

// Runs one state per row through both text helpers. The same level can give different words: -40
// dBFS is below the window in several rows, but the hint depends on who is moving the volume, the
// user at the source, the user at the system volume, or the app on the processor.
TEST(LevelSetupTexts, InstructionAndHintFollowStatusKindAndLevel) {
    const LevelSetupWindow window = LevelSetupWindow::forViaCount(1);  // -36 .. -12
    struct Case {
        const char* name;
        AlignmentEngineKind engine;
        AutoLevelStatus status;
        // Empty means the processor's master volume could not be read, which the "adjusting
        // unread" row turns into its own hint.
        std::optional<double> master;
        // Empty leaves the state without a reading; the clipped flag is then not used at all.
        std::optional<double> level;
        bool clipped;
        const char* instruction;
        const char* hint;
        HintTone tone;
        // True just for the two interface rows that ask the user to turn the microphone gain, one
        // down and one up.
        bool emphasised;
    };
    const auto sweep = AlignmentEngineKind::sweep;
    const auto interface = AlignmentEngineKind::interface;
    // Both window bounds count as inside: -36.0 and -12.0 each give "Good volume!". Clipping
    // outranks the window, so -20.0 with the clipped flag reads as too hot. The "ready" row also
    // pins the rounding: -18.25 is an exact tie between two one-decimal values and must show as
    // -18.3, away from zero, where rounding half to even would show -18.2.
    const Case cases[] = {
        {"no reading", sweep, AutoLevelStatus::off, {}, {}, false,
         "All vias playing: raise the source slowly to the green and stop.", "Preparing audio…", HintTone::waiting, false},
        {"lower bound", sweep, AutoLevelStatus::off, {}, -36.0, false,
         "All vias playing: raise the source slowly to the green and stop.", "Good volume!", HintTone::good, false},
        {"upper bound", sweep, AutoLevelStatus::off, {}, -12.0, false,
         "All vias playing: raise the source slowly to the green and stop.", "Good volume!", HintTone::good, false},
        {"clipped inside", sweep, AutoLevelStatus::off, {}, -20.0, true,
         "All vias playing: raise the source slowly to the green and stop.", "Too hot — bring it down a little",
         HintTone::high, false},
        {"low sweep", sweep, AutoLevelStatus::off, {}, -40.0, false,
         "All vias playing: raise the source slowly to the green and stop.", "Too low — raise the source volume",
         HintTone::low, false},
        {"low interface", interface, AutoLevelStatus::off, {}, -40.0, false,
         "All vias playing: raise the system volume slowly to the green and stop.", "Too low", HintTone::low, false},
        {"adjusting below", interface, AutoLevelStatus::adjusting, -20.0, -40.0, false,
         "The app sets the volume on the processor. Leave the source alone.", "Adjusting the processor volume…",
         HintTone::waiting, false},
        {"adjusting above", interface, AutoLevelStatus::adjusting, -20.0, -8.0, false,
         "The app sets the volume on the processor. You set the microphone gain.", "Lower the microphone gain",
         HintTone::high, true},
        {"adjusting unread", interface, AutoLevelStatus::adjusting, {}, -40.0, false,
         "The app sets the volume on the processor. Leave the source alone.",
         "Could not read the processor volume — the app does not know where it is. Check the connection.",
         HintTone::waiting, false},
        {"source low sweep", sweep, AutoLevelStatus::sourceLow, -3.0, -40.0, false,
         "Source low: raise it slowly to the green and stop.",
         "The processor is at -3.0 dB and it is still low — raise the SOURCE volume", HintTone::low, false},
        {"source low interface", interface, AutoLevelStatus::sourceLow, -3.0, -40.0, false,
         "The app sets the volume on the processor. You set the microphone gain.", "Raise the microphone gain",
         HintTone::low, true},
        {"source hot sweep", sweep, AutoLevelStatus::sourceHot, -53.0, -5.0, false,
         "Source hot: lower it slowly to the green and stop.",
         "Even at the processor minimum (-53.0 dB) it is hot — lower the source volume", HintTone::high, false},
        {"ready", sweep, AutoLevelStatus::ready, -18.25, -20.0, false,
         "The app sets the volume on the processor. Leave the source alone.",
         "Good level — processor at -18.3 dB, read back from the device", HintTone::good, false},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, since the expectations below are shared by all
        // rows.
        SCOPED_TRACE(c.name);
        AiAlignmentFlowState state = levelState(1, c.engine);
        state.levelAutoStatus = c.status;
        state.levelMasterDb = c.master;
        if (c.level) state = reading(state, *c.level, c.clipped);
        EXPECT_EQ(level_setup::instructionFor(english(), state, window, false).line, QString::fromUtf8(c.instruction));
        const LevelHint hint = level_setup::hintFor(english(), state, window);
        EXPECT_EQ(hint.text, QString::fromUtf8(c.hint));
        EXPECT_EQ(hint.tone, c.tone);
        EXPECT_EQ(hint.emphasised, c.emphasised);
    }
    // With the last argument true the instruction opens with the released vias instead of "All
    // vias playing", for a state that otherwise equals the "no reading" row.
    AiAlignmentFlowState released = levelState(1, sweep);
    EXPECT_EQ(level_setup::instructionFor(english(), released, window, true).line,
              "Vias released: raise the source slowly to the green and stop.");
}

// Walks one state through the status chips, then checks the microphone chip and the master-volume
// wait message. The steps build on each other: fields are set and reset in sequence, so moving a
// block changes what the later ones see.
TEST(LevelSetupTexts, ChipsMicrophoneAndMasterWait) {
    const LevelSetupWindow window = LevelSetupWindow::forViaCount(1);
    AiAlignmentFlowState state = levelState();
    // Collects the chip texts in order. Comparing the whole list also proves that no other chip
    // appears, which is why each field is reset before the next chip is tried.
    auto texts = [&] {
        QStringList out;
        for (const LevelStatusChip& chip : level_setup::statusChips(english(), state, window)) out << chip.text;
        return out;
    };
    // The noise limit lies between these two values: a floor of -46 dBFS still counts as quiet,
    // while -45 is already noisy.
    state.levelNoiseFloorDbfs = -46.0;
    EXPECT_EQ(texts(), QStringList{"Quiet enough to measure"});
    state.levelNoiseFloorDbfs = -45.0;
    EXPECT_EQ(texts(), QStringList{"Noisy environment"});
    EXPECT_EQ(level_setup::statusChips(english(), state, window)[0].helpParagraph,
              QString::fromUtf8("Noisy environment (floor -45 dBFS): close the doors or move the generator away — the "
                                "measurement will drown in noise"));
    state.levelNoiseFloorDbfs.reset();
    // The total in the text is the sum of both counts: 6 zeroed plus 2 unconfirmed gives "2 of 8".
    state.prepZeroedChannels = 6;
    state.prepUnconfirmedChannels = 2;
    EXPECT_EQ(texts(), QStringList{"2 of 8 channels did not confirm zeroing"});
    // With nothing unconfirmed the chip changes to the plain success text and counts the zeroed
    // channels alone.
    state.prepUnconfirmedChannels = 0;
    EXPECT_EQ(texts(), QStringList{"Processor zeroed: 6 channels"});
    // Resetting the zeroed count removes the preparation chip, although the unconfirmed count is
    // still present as 0.
    state.prepZeroedChannels.reset();
    state.engineKind = AlignmentEngineKind::interface;
    EXPECT_EQ(texts(), QStringList{"Do not touch the interface output volume again"});

    struct MicCase {
        MicSelection mic;
        const char* text;
        InfoChipTone tone;
    };
    // The last field is the audio session mode. It is empty here, and an empty mode raises no
    // warning.
    MicSelection external{"USB", "", false, "", true, MicPlacement::external, ""};
    // Still an external microphone, but with the default session mode. The warning about
    // processing must win over the external-microphone text, so the first row expects danger and
    // not info.
    MicSelection processed = external;
    processed.mode = "AVAudioSessionModeDefault";
    const MicCase mics[] = {
        {processed, "iOS is processing: the measurement is not valid", InfoChipTone::danger},
        {external, "External microphone: USB", InfoChipTone::info},
        {MicSelection{"Built-in", "Back", true, "", false, MicPlacement::back, ""}, "Back microphone", InfoChipTone::success},
        {MicSelection{"Built-in", "Bottom", false, "", false, MicPlacement::bottom, ""},
         "Prefer the back microphone and keep it uncovered", InfoChipTone::warning},
    };
    for (const MicCase& c : mics) {
        const std::optional<LevelStatusChip> chip = level_setup::micChip(english(), c.mic);
        // The chip is dereferenced in the next lines, so a missing one has to end the test here.
        ASSERT_TRUE(chip);
        EXPECT_EQ(chip->text, c.text);
        EXPECT_EQ(chip->tone, c.tone);
    }
    EXPECT_EQ(level_setup::micChip(english(), mics[3].mic)->helpParagraph,
              QString::fromUtf8("Measuring with the bottom microphone — prefer the back microphone and keep it uncovered"));
    // A default selection stands for no known microphone and gives no chip.
    EXPECT_FALSE(level_setup::micChip(english(), MicSelection{}));
    // The second field is empty, so the name falls back to the first one, "Port".
    EXPECT_EQ(micNameInNotice(english(), MicSelection{"Port", "", false, "", false, std::nullopt, ""}), "Port");

    // The fields are whether the lock is held, the value being written and the number of writers
    // waiting. An idle lock gives no message even though it still carries a value, as long as the
    // state is not adjusting.
    AsyncMutexState<double> idle{false, -20.0, 0};
    EXPECT_FALSE(level_setup::masterWaitMessage(english(), state, idle)) << "idle lock, not adjusting";
    EXPECT_FALSE(level_setup::masterWaitMessage(english(), state, std::nullopt));
    AsyncMutexState<double> held{true, -20.0, 2};
    EXPECT_EQ(*level_setup::masterWaitMessage(english(), state, held),
              QString::fromUtf8("Waiting for the processor to confirm the master volume: -20.0 dB · 2 queued"));
    // With nobody waiting, the queue part is dropped from the text instead of showing "0 queued".
    held.waiting = 0;
    EXPECT_EQ(*level_setup::masterWaitMessage(english(), state, held),
              "Waiting for the processor to confirm the master volume: -20.0 dB");
    // While adjusting, a message appears even with an idle lock. The lock has no value here, so
    // the text takes -30.0 from the state's own master volume.
    state.levelAutoStatus = AutoLevelStatus::adjusting;
    state.levelMasterDb = -30.0;
    EXPECT_EQ(*level_setup::masterWaitMessage(english(), state, AsyncMutexState<double>{false, std::nullopt, 0}),
              "Adjusting the processor volume: -30.0 dB");
}

// Shows the views in a 420 by 860 window and counts what their buttons call. The members are
// destroyed in reverse order, so the haptic receiver is cleared before the app goes down.
class LevelViewsTest : public ::testing::Test {
protected:
    // Builds a full set of inputs whose callbacks count into the fixture. Each call starts from
    // defaults, so automation and master activity have to be set again on the result when a test
    // needs them.
    LevelViewInputs inputs(AiAlignmentFlowState state) {
        LevelViewInputs in;
        // Has to come before the state is moved into the inputs, because it reads the via count
        // from it.
        in.window = LevelSetupWindow::forViaCount(int(state.vias.size()));
        in.state = std::move(state);
        in.confirm = [this] { ++confirms; };
        in.skip = [this] { ++skips; };
        in.leave = [this] { ++leaves; };
        return in;
    }
    template <typename T>
    T* find(QWidget* root, const char* key) {
        return root->findChild<T*>(key);
    }
    // Returns an empty string when the chip is not there, so a missing chip shows up as a failed
    // text comparison and not as a crash.
    static QString chipText(QWidget* root, const char* key) {
        auto* chip = root->findChild<InfoChip*>(key);
        return chip ? chip->text() : QString();
    }

    ShownApp shown{AppLocale::english(), {420, 860}};
    HapticCount haptics;
    int confirms = 0, skips = 0, leaves = 0;
};

// Feeds one view a series of readings around the window from -36 to -12 and follows the hint, the
// meter, the confirm button and the haptic pulse. The pulse belongs to the first entry into the
// window only; leaving and coming back must stay silent.
TEST_F(LevelViewsTest, LevelSetupFollowsTheReadingAndBuzzesOnceOnEntry) {
    AiAlignmentFlowState state = levelState();
    state.levelNoiseFloorDbfs = -46.0;
    state.prepZeroedChannels = 6;
    state.prepUnconfirmedChannels = 2;
    auto* view = new LevelSetupView(shown.app.scheduler(), inputs(state));
    shown.column->addWidget(view);
    shown.settle();
    QPushButton* confirm = view->confirmButton();
    EXPECT_FALSE(confirm->isEnabled()) << "no reading yet";
    EXPECT_EQ(view->hintLine()->text(), QString::fromUtf8("Preparing audio…"));
    EXPECT_EQ(chipText(view, "ai_level_noise_floor"), "Quiet enough to measure");
    EXPECT_EQ(chipText(view, "ai_level_prep_unconfirmed"), "2 of 8 channels did not confirm zeroing");
    EXPECT_NE(find<HelpButton>(view, "ai_level_prep_help"), nullptr);
    EXPECT_LE(view->findChild<QWidget*>("ai_level_card")->width(), 760);
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_level_setup_no_reading"));

    state.levelNoiseFloorDbfs = -45.0;
    view->setInputs(inputs(reading(state, -36.0)));  // exactly at the lower bound
    // Gives the frame's glow time to reach its end value, which the checks below compare exactly.
    shown.advance(Millis(400));
    EXPECT_EQ(chipText(view, "ai_level_noise_floor"), "Noisy environment");
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(view->hintLine()->text(), "Good volume!");
    EXPECT_TRUE(view->meter()->frame()->isInWindow());
    EXPECT_DOUBLE_EQ(view->meter()->frame()->glow(), 1.0) << "the frame glows";
    EXPECT_DOUBLE_EQ(view->meter()->frame()->strokeWidth(), 2.5);
    EXPECT_EQ(haptics.medium, 1);
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_level_setup_in_window"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(confirms, 1);

    // Out of the window and straight back in, with no time passing between. The hint is expected
    // to follow at once, while the count must stay at 1.
    view->setInputs(inputs(reading(state, -50.0)));
    view->setInputs(inputs(reading(state, -12.0)));  // the upper bound: in again
    EXPECT_EQ(haptics.medium, 1) << "the second entry does not buzz";
    EXPECT_EQ(view->hintLine()->text(), "Good volume!");

    view->setInputs(inputs(reading(state, -20.0, true)));
    shown.advance(Millis(200));
    EXPECT_EQ(view->hintLine()->text(), QString::fromUtf8("Too hot — bring it down a little"));
    EXPECT_TRUE(view->meter()->isHot());
    EXPECT_TRUE(confirm->isEnabled()) << "clipping inside the window still confirms";
    // -5 lies above the upper bound of -12, so the meter is hot as with clipping, but this time
    // confirming is blocked: the button follows the window and not the hot state.
    view->setInputs(inputs(reading(state, -5.0)));
    shown.advance(Millis(200));
    EXPECT_TRUE(view->meter()->isHot());
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_level_setup_hot"));

    // The level is good here, so the disabled confirm button can only come from the busy flag,
    // which blocks skipping too.
    AiAlignmentFlowState busy = reading(state, -20.0);
    busy.busy = true;
    view->setInputs(inputs(busy));
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_FALSE(view->skipButton()->isEnabled());
    busy.busy = false;
    view->setInputs(inputs(busy));
    QTest::mouseClick(view->skipButton(), Qt::LeftButton);
    EXPECT_EQ(skips, 1);
}

// Shows the view while the app itself is setting the processor volume, then the switch to ready.
// The first half has everything visible at once: wait line, automation note, microphone chip,
// locked-output chip and hint spinner.
TEST_F(LevelViewsTest, AdjustingShowsTheMasterWaitAndTheAutomationNote) {
    AiAlignmentFlowState state = reading(levelState(2, AlignmentEngineKind::interface), -44.0);
    state.levelAutoStatus = AutoLevelStatus::adjusting;
    // Deliberately differs from the lock's -40.0 below. The wait message is expected to show
    // -40.0, so the value being written wins over the last one held in the state.
    state.levelMasterDb = -41.5;
    state.mic = MicSelection{"Built-in", "Back", true, "", false, MicPlacement::back, "AVAudioSessionModeMeasurement"};
    LevelViewInputs in = inputs(state);
    in.automationOn = true;
    in.automationNote = "The processor did not confirm the mute on Ch 3.";
    in.masterActivity = AsyncMutexState<double>{true, -40.0, 0};
    auto* view = new LevelSetupView(shown.app.scheduler(), in);
    shown.column->addWidget(view);
    shown.settle();
    shown.advance(Millis(300));
    EXPECT_TRUE(view->masterWait()->isShowingMessage());
    EXPECT_EQ(view->masterWait()->indicator()->objectName(), "ai_level_master_wait");
    EXPECT_EQ(view->masterWait()->indicator()->message(), "Adjusting the processor volume: -40.0 dB");
    EXPECT_GT(view->masterWait()->height(), 0);
    EXPECT_EQ(chipText(view, "ai_level_automation_note"), in.automationNote);
    EXPECT_EQ(chipText(view, "ai_level_mic"), "Back microphone");
    EXPECT_EQ(chipText(view, "ai_level_output_locked"), "Do not touch the interface output volume again");
    EXPECT_EQ(view->hintLine()->text(), QString::fromUtf8("Adjusting the processor volume…"));
    EXPECT_NE(view->findChild<QWidget*>("ai_level_hint_spinner"), nullptr);
    // Weak is judged against the window here. -44 is weak although the other meter, tested further
    // down, no longer calls -50 weak.
    EXPECT_TRUE(view->meter()->isWeak()) << "lit but under the window";
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_level_setup_adjusting"));

    // Leaving the adjusting status is half of what hides the wait line; the lock also has to be
    // idle, since a held lock brings up a message of its own.
    state.levelAutoStatus = AutoLevelStatus::ready;
    in = inputs(state);
    in.masterActivity = AsyncMutexState<double>{false, -40.0, 0};
    view->setInputs(in);
    shown.advance(Millis(300));
    EXPECT_FALSE(view->masterWait()->isShowingMessage()) << "idle lock while not adjusting";
    // The line must give its space back to the layout and not just lose its text.
    EXPECT_EQ(view->masterWait()->height(), 0);
}

// Covers the two variants of the step that levelViewFor picks from flags in the state: the
// automatic redo after a weak via and the loopback gain setting.
TEST_F(LevelViewsTest, RedoAndLoopbackViews) {
    AiAlignmentFlowState state = reading(levelState(), -20.0);
    state.isRedoingLevel = true;
    state.isRaisingForWeakVia = true;
    // With a known master volume the good hint quotes it. The readings inside the window in the
    // table above that had no master volume gave the shorter "Good volume!".
    state.levelMasterDb = -9.0;
    EXPECT_EQ(levelViewFor(state), LevelViewKind::redo);
    auto* redo = new LevelRedoView(shown.app.scheduler(), inputs(state));
    shown.column->addWidget(redo);
    shown.settle();
    EXPECT_EQ(redo->findChild<QLabel*>("ai_level_redo_body")->text(),
              "A via came in weak. The app raises the volume by itself and measures everything again. Do not touch anything.");
    EXPECT_EQ(redo->hintLine()->text(), QString::fromUtf8("Good level — processor at -9.0 dB, read back from the device"));
    EXPECT_NE(redo->findChild<HelpButton*>("ai_level_redo_help"), nullptr);
    EXPECT_EQ(redo->findChild<HelpButton*>("ai_level_redo_help")->title(), "Raising the master volume");
    EXPECT_TRUE(redo->findChildren<QPushButton*>().isEmpty()) << "the redo has no buttons";
    // The view was built with a reading already in the window, and that counts as an entry.
    EXPECT_EQ(haptics.medium, 1);
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_level_redo"));
    // Takes the first view out of the column before the second is added, so the layout and the
    // screenshot hold just one of them.
    delete redo;

    state = levelState();
    state.isSettingLoopbackGain = true;
    // Both flags are set on purpose, to prove the order in which they are tested.
    state.isRedoingLevel = true;
    EXPECT_EQ(levelViewFor(state), LevelViewKind::loopback) << "loopback comes first";
    auto* loopback = new LoopbackGainView(shown.app.scheduler(), inputs(state));
    shown.column->addWidget(loopback);
    shown.settle();
    auto* next = loopback->findChild<QPushButton*>("ai_loopback_continue");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(chipText(loopback, "ai_loopback_system_minimum"), "Set the system volume to minimum");
    // The main level of -50 is far too low and the clipped flag is set, so the enabled button and
    // the calm meter below show that this view goes by the reference level of -24 alone.
    state.levelReading = LevelSetupReading{-50.0, -24.0, true};
    loopback->setInputs(inputs(state));
    shown.advance(Millis(300));
    EXPECT_TRUE(next->isEnabled()) << "the reference level sits on the lower bound";
    EXPECT_FALSE(loopback->meter()->isHot()) << "the loopback meter is never clipped";
    const QRect frame = loopback->meter()->frame()->geometry();
    const QRect logo = loopback->meter()->logo()->geometry();
    // The frame marks the window on a scale of 60 dB: -24 lies at (60 - 24) / 60 = 0.6 of the
    // logo's width and -12 at 0.8. One pixel of tolerance covers rounding to whole pixels.
    EXPECT_NEAR(frame.left() - logo.left(), logo.width() * 0.6, 1);
    // QRect::right() is the last pixel inside the rectangle, so the edge itself is one further.
    EXPECT_NEAR(frame.right() + 1 - logo.left(), logo.width() * 0.8, 1);
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_level_loopback"));
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(loopback->findChild<QPushButton*>("ai_loopback_skip"), Qt::LeftButton);
    // Continue and skip both end in the leave callback, once each.
    EXPECT_EQ(leaves, 2);
}

// In portrait the width is the space offered, capped at 360. In landscape the height limit of 48
// decides, and 217 is the width that goes with it.
TEST(LevelMeterSize, AtMost360WideAndNoTallerThan48InLandscape) {
    EXPECT_EQ(LevelMeter::meterWidth(500, false), 360);
    EXPECT_EQ(LevelMeter::meterWidth(300, false), 300);
    EXPECT_EQ(LevelMeter::meterWidth(500, true), 217);
}

// Checks the mapping from a level frame to the meter's reading without building a widget.
TEST(TolvarNeonMeterReading, GateZoneAndFlicker) {
    struct Case {
        std::optional<double> dbfs;
        bool clipped;
        double share;
        bool hot;
        bool weak;
    };
    // The share is (dBFS + 60) / 60, so -54 gives 0.1 and -30 gives 0.5. Quiet input is gated: -56
    // would work out at about 0.07 but must read 0 and not weak. Hot starts above -6, so -6.0 is
    // still normal and -5.9 is not, and clipping makes any other level hot, as the -30 row shows.
    const Case cases[] = {
        {std::nullopt, false, 0.0, false, false}, {-56.0, false, 0.0, false, false}, {-54.0, false, 0.1, false, true},
        {-50.0, false, 1.0 / 6, false, false},    {-6.0, false, 0.9, false, false},  {-5.9, false, 54.1 / 60, true, false},
        {-30.0, true, 0.5, true, false},
    };
    for (const Case& c : cases) {
        // -999 only labels the row without a frame; it never reaches the meter.
        SCOPED_TRACE(c.dbfs.value_or(-999));
        std::optional<AlignmentLevelFrame> frame;
        if (c.dbfs) {
            frame = AlignmentLevelFrame{};
            frame->measurementDbfs = *c.dbfs;
            frame->clipped = c.clipped;
        }
        const TolvarNeonMeter::Reading reading = TolvarNeonMeter::readingOf(frame);
        EXPECT_NEAR(reading.share, c.share, 1e-9);
        EXPECT_EQ(reading.hot, c.hot);
        EXPECT_EQ(reading.weak, c.weak);
    }
}

// Follows the flicker through the widget: on at -54, off at -50, and off at -54 again once
// animations are disabled.
TEST(TolvarNeonMeterView, FlickersWhileWeakUnlessMotionIsReduced) {
    ShownApp shown;
    auto* meter = new TolvarNeonMeter(shown.app.scheduler());
    meter->setFixedSize(360, 120);
    shown.column->addWidget(meter);
    shown.settle();
    AlignmentLevelFrame weak;
    weak.measurementDbfs = -54.0;
    meter->setFrame(weak);
    EXPECT_TRUE(meter->logo()->isFlickering());
    EXPECT_LE(meter->logo()->width(), TolvarNeonMeter::kMaxWidth);
    AlignmentLevelFrame quiet;
    quiet.measurementDbfs = -50.0;
    meter->setFrame(quiet);
    EXPECT_FALSE(meter->logo()->isFlickering());
    {
        // Has to be in place before the frame is set, because the check follows at once. The block
        // ends its effect before the test app is destroyed.
        AnimationSwitch reduced(false);
        meter->setFrame(weak);
        EXPECT_FALSE(meter->logo()->isFlickering());
        // No time is advanced after setFrame, so a level of 0.1 here means it was applied directly
        // and not approached by an animation.
        EXPECT_DOUBLE_EQ(meter->logo()->shownLevel(), 0.1) << "jumps to the level";
    }
}

}  // namespace
}  // namespace quorvalen
