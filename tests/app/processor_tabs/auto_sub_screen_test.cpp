/*
 * Walks the automatic alignment screen from channel mapping through the steps that write to a
 * simulated processor, to the finished page, the rating sheet and the restore. A test connects,
 * stores a plan and then shows the screen, which works through one AutoApplyController kept for
 * the whole test. Widgets are pressed by object name, and results are checked in the visible text,
 * in the controller and in what the recording outbox was given. Writes, fades and submissions run
 * on the virtual clock, so each needs its time advanced before it is checked.
 */
#include <QPlainTextEdit>

#include "core/async/detach.h"

#include "screens/ai_alignment/widgets/outcome_rating_sheet.h"
#include "screens/device_control/services/plan_store.h"
#include "screens/device_control/state/auto_apply_controller.h"
#include "screens/device_control/widgets/auto_sub_screen.h"
#include "screens/device_control/widgets/channel_chip.h"
#include "theme/quorvalen_theme.h"
#include "support/plan_way.h"
#include "support/recording_outbox.h"
#include "tab_fixture.h"
#include "widgets/line_icon.h"

namespace quorvalen::testing {
namespace {

// The automatic mode hosted as a page over the tab fixture's connected controller, with a
// recording outbox.
class AutoScreen : public TabFixture {
protected:
    // Built with an empty owner, so this pointer shares no ownership and never deletes the store.
    // It is valid just as long as the fixture's own preferences member.
    std::shared_ptr<PreferenceStore> shared{std::shared_ptr<void>(), &preferences};
    std::shared_ptr<RecordingOutbox> outbox = std::make_shared<RecordingOutbox>(shared);
    // Created with the fixture, so it exists before connect() and storePlan() run and outlives
    // every screen that show() puts over it.
    std::shared_ptr<AutoApplyController> automatic = AutoApplyController::create(controller, preferences, outbox);
    // Becomes null by itself when the page is deleted.
    QPointer<AutoSubScreen> screen;

    void TearDown() override {
        // Disposed before the base fixture tears down the connection that the controller works
        // over.
        automatic->dispose();
        TabFixture::TearDown();
    }

    // The default session "s-3" is the id under which the outbox later receives the outcome.
    void storePlan(std::vector<ViaTarget> vias, std::optional<QString> session = "s-3") {
        ASSERT_TRUE(PrefsPlanStore(preferences).savePlan(
            AlignmentPlan(std::move(vias), std::nullopt, std::nullopt, std::move(session), false)));
    }

    AutoSubScreen* show() {
        screen = new AutoSubScreen(automatic, clock);
        app.navigator().pushPage(screen, QStringLiteral("auto_host"));
        QCoreApplication::sendPostedEvents();
        clock.runDue();
        return screen;
    }
    void leave() {
        app.navigator().pop();
        // deleteLater() requests are not handled by a plain sendPostedEvents() outside an event
        // loop; asking for DeferredDelete by type destroys the popped page now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clock.runDue();
    }

    QWidget* shown(const QString& key) {
        for (QWidget* w : app.window().findChildren<QWidget*>(key))
            if (w->isVisible()) return w;
        return nullptr;
    }
    void tap(const QString& key) {
        QWidget* w = shown(key);
        ASSERT_NE(w, nullptr) << key.toStdString();
        click(w);
        QCoreApplication::sendPostedEvents();
        clock.runDue();
    }
    QString text(const QString& key) {
        QWidget* w = shown(key);
        // qobject_cast gives null for a null widget, so a missing key falls through both casts to
        // the marker text.
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
        return QStringLiteral("<none: %1>").arg(key);
    }
    void snap(const QString& name) {
        QCoreApplication::sendPostedEvents();
        // Gives running fades 400 ms to finish, so the picture shows a settled screen.
        clock.advance(Millis(400));
        EXPECT_TRUE(saveScreenshot(app.window(), name));
    }
    OutcomeRatingSheet* sheet() {
        for (auto* s : app.window().findChildren<OutcomeRatingSheet*>())
            if (s->isOpen() && s->isVisible()) return s;
        return nullptr;
    }
    // Counts the sheets that exist, closed ones included, unlike sheet(). A second question would
    // therefore raise the number even after the first sheet was answered.
    int sheetsOpened() { return int(app.window().findChildren<OutcomeRatingSheet*>().size()); }

    // Applies the current step (or moves on when it has nothing to write), letting the writes land.
    void applyOrNext() {
        // The apply button is absent when a step has nothing to write. When it is there, the
        // writes get 120 s of virtual time, and they must be over before the next button is
        // tapped.
        if (shown("dc_auto_apply")) {
            tap("dc_auto_apply");
            settle(Millis(120000));
            QCoreApplication::sendPostedEvents();
        }
        tap("dc_auto_next");
    }
    // Two ways on the Lumetra: low on channels 0 and 1 (declared), top unmapped.
    static std::vector<ViaTarget> twoWays() {
        // Channel numbers count from 0, so {0, 1} appears as Ch 1 and Ch 2. The second way names
        // no channel, so a test has to tap a chip for it before it can start.
        return {PlanWay("low").gain(-3.0).hpf(40, Slope("24DBLKR")).lpf(1800, Slope("24DBLKR")).delay(1.25).on({0, 1}),
                PlanWay("top").gain(-4.5).hpf(1800, Slope("24DBLKR")).inverted()};
    }
};

TEST_F(AutoScreen, WithoutAPlanItSaysWhatToDoFirst) {
    connect();
    show();
    ASSERT_NE(shown("dc_auto_no_plan"), nullptr);
    EXPECT_EQ(text("dc_auto_no_plan_title"), "No alignment ready to apply");
    EXPECT_LE(shown("dc_auto_no_plan_title")->parentWidget()->width(), 460);
    snap("auto_no_plan");
}

TEST_F(AutoScreen, TheMappingOffersFreeChannelsAndRefusesAPlanItCannotApply) {
    connect();
    std::vector<ViaTarget> ways = twoWays();
    // Replaces the second way with one whose low-pass type cannot be read, plus a warning. The
    // first makes the plan refused; the second is merely listed.
    ways[1] = PlanWay("top").gain(-4.5).hpf(1800, Slope("24DBLKR")).inverted().unreadableLpf("LR-24").warning(
        "Gain 12.0 dB is out of the device range; adjusted to 9.0 dB.");
    storePlan(ways);
    show();
    ASSERT_NE(shown("dc_auto_mapping"), nullptr);
    EXPECT_EQ(text("dc_auto_via_channels_low"), QString::fromUtf8("Ch 1 · Ch 2")) << "the way's declared channels";
    EXPECT_EQ(text("dc_auto_via_channels_top"), "no channel");
    EXPECT_EQ(text("dc_auto_build_steps"), "Missing ways: Way 2");
    EXPECT_FALSE(shown("dc_auto_build_steps")->isEnabled());
    EXPECT_FALSE(shown("dc_auto_chip_top_1")->isEnabled()) << "held by the other way";

    // Tapped in the order 3, 2 but kept sorted as {2, 3}. The third tap hits the disabled chip of
    // channel 1, which the low way holds, and must change nothing.
    tap("dc_auto_chip_top_3");
    tap("dc_auto_chip_top_2");
    tap("dc_auto_chip_top_1");
    EXPECT_EQ(text("dc_auto_via_channels_top"), QString::fromUtf8("Ch 3 · Ch 4"));
    EXPECT_EQ(automatic->mapping().at("top"), (std::vector<int>{2, 3}));
    EXPECT_EQ(text("dc_auto_build_steps"), "Start");
    // The label has moved on from the missing ways to "Start", yet the button stays disabled: a
    // full mapping does not outweigh an unreadable filter.
    EXPECT_FALSE(shown("dc_auto_build_steps")->isEnabled()) << "refused even when every way is mapped";
    ASSERT_NE(shown("dc_auto_plan_refused"), nullptr);
    EXPECT_EQ(text("dc_auto_refused_note"),
              QString::fromUtf8("Filter type this version of the app does not understand: LPF of Way 2 (\"LR-24\"). "
                                "Nothing was applied to the processor — update the app."));
    EXPECT_EQ(text("dc_auto_warnings_list"),
              QString::fromUtf8("• Gain 12.0 dB is out of the device range; adjusted to 9.0 dB."));
    snap("auto_mapping_refused_warnings");
}

TEST_F(AutoScreen, AChipAndTheWaysChannelsGlideToTheirNewLook) {
    connect();
    storePlan(twoWays());
    show();
    auto* chip = qobject_cast<ChannelChip*>(shown("dc_auto_chip_top_2"));
    ASSERT_NE(chip, nullptr);
    QWidget* channels = shown("dc_auto_via_channels_top");
    ASSERT_NE(channels, nullptr);
    // A graphics effect is present while the text fades and gone afterwards, so its absence here
    // means the first text was not animated.
    EXPECT_EQ(channels->graphicsEffect(), nullptr) << "the first text shows at once";
    const ChannelChip::Look plain = chip->shownLook();

    tap("dc_auto_chip_top_2");
    // Stops part of the way through the change, where the border matches neither the old look nor
    // the accent. The further 120 ms below go past the end.
    clock.advance(Millis(90));
    const ChannelChip::Look midway = chip->shownLook();
    EXPECT_NE(midway.border, plain.border);
    EXPECT_NE(midway.border, QuorvalenTheme::of(chip).accent) << "half-way through the change";
    ASSERT_NE(channels->graphicsEffect(), nullptr) << "the new channel text fades in";

    clock.advance(Millis(120));
    EXPECT_EQ(chip->shownLook().border, QuorvalenTheme::of(chip).accent);
    EXPECT_EQ(channels->graphicsEffect(), nullptr);
    EXPECT_EQ(text("dc_auto_via_channels_top"), "Ch 3");
}

TEST_F(AutoScreen, ARunWithFailedWritesEndsPendingAndAsksForTheRatingOnce) {
    // Sets all channels to -6.0 dB, away from the plan's -3.0 and -4.5, so the gain step has a
    // value to write on each mapped channel.
    connect([](SimulatedProcessorState& s) {
        for (SimulatedChannel& c : s.channels) c.gainTenths = -60;
    });
    storePlan(twoWays());
    show();
    tap("dc_auto_chip_top_2");
    tap("dc_auto_build_steps");
    ASSERT_NE(shown("dc_auto_steps"), nullptr);
    EXPECT_EQ(text("dc_auto_step_title"), "Prepare for measuring");
    // The button carries the number of writes in the current step, so the expected text is taken
    // from the controller.
    EXPECT_EQ(text("dc_auto_apply"), "Apply " + QString::number(automatic->currentStep()->writes->size()));
    snap("auto_step_before_apply");

    EXPECT_EQ(shown("dc_auto_next"), nullptr) << "no next step before the step is applied";
    tap("dc_auto_skip");
    EXPECT_EQ(text("dc_auto_step_title"), "Gain");
    // Refuses the commands with this prefix and lets the others land. Three channels are mapped, 0
    // and 1 to low and 2 to top, so one gain write of three goes unconfirmed.
    processor.setLandingRule([](const QString& command) { return !command.startsWith("[100][1]"); });
    tap("dc_auto_apply");
    settle(Millis(120000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(text("dc_auto_message"), "1 of 3 were not confirmed. Review those channels before moving on.");
    EXPECT_NE(shown("dc_auto_mark_failed"), nullptr);
    EXPECT_NE(shown("dc_auto_mark_ok"), nullptr);
    EXPECT_EQ(shown("dc_auto_apply"), nullptr);
    snap("auto_step_after_apply_failed");
    processor.setLandingRule({});

    // Moves on without marking the failed write either way. It stays open, so the run ends as
    // pending although the later writes land.
    tap("dc_auto_next");
    while (!automatic->isFinished()) applyOrNext();
    ASSERT_NE(shown("dc_auto_done"), nullptr);
    EXPECT_EQ(text("dc_auto_done_title"), "Finished with pending items");
    EXPECT_LE(shown("dc_auto_done_title")->parentWidget()->width(), 420);
    // The sheet opens after the finished page appears, so queued work and its fade have to run
    // before it is looked for.
    clock.runDue();
    QCoreApplication::sendPostedEvents();
    clock.advance(Millis(400));
    OutcomeRatingSheet* rating = sheet();
    ASSERT_NE(rating, nullptr);
    EXPECT_EQ(sheetsOpened(), 1);
    snap("auto_done_pending");

    // A later star replaces the earlier one: 4 and then 2 gives 2.
    tap("ai_outcome_star_4");
    tap("ai_outcome_star_2");
    EXPECT_EQ(rating->stars(), 2);
    auto* comment = rating->findChild<QPlainTextEdit*>("ai_outcome_comment");
    // Return adds a line break and does not send. Spaces at both ends are trimmed while the break
    // inside stays, which gives "Tight\nlow end".
    QTest::keyClicks(comment, "  Tight");
    QTest::keyClick(comment, Qt::Key_Return);
    QTest::keyClicks(comment, "low end ");
    snap("auto_rating_sheet");
    tap("ai_outcome_send");
    settle(Millis(60000));
    ASSERT_EQ(outbox->submitted.size(), 1u);
    EXPECT_EQ(outbox->submitted[0].first, "s-3");
    EXPECT_EQ(outbox->submitted[0].second["technicianRating"], 2);
    EXPECT_EQ(outbox->submitted[0].second["technicianComment"], "Tight\nlow end");
    // Goes back into the steps on the same screen, which has already asked and must not open a
    // second sheet.
    automatic->restart();
    automatic->skipCurrentStep();
    clock.advance(Millis(400));
    EXPECT_EQ(sheetsOpened(), 1) << "asked once per showing";

    // The controller is the same, but the new screen does not resume at the step where the old one
    // stood.
    leave();
    show();
    EXPECT_NE(shown("dc_auto_mapping"), nullptr) << "each showing starts again from the mapping";
}

// With no step applied there is no outcome to rate: no sheet opens, no backup exists to restore,
// and the count of confirmed settings is 0.
TEST_F(AutoScreen, SkippingEveryStepAsksNothing) {
    connect();
    storePlan(twoWays());
    show();
    tap("dc_auto_chip_top_2");
    tap("dc_auto_build_steps");
    while (!automatic->isFinished()) tap(shown("dc_auto_skip") ? "dc_auto_skip" : "dc_auto_next");
    EXPECT_EQ(text("dc_auto_done_title"), "Alignment applied");
    EXPECT_EQ(text("dc_auto_done_text"), "0 settings written and confirmed on the processor.");
    EXPECT_EQ(shown("dc_auto_restore"), nullptr) << "no backup was taken";
    clock.advance(Millis(400));
    EXPECT_EQ(sheet(), nullptr);
    snap("auto_done_applied");
}

TEST_F(AutoScreen, ADismissedSheetStillReportsAndARestoreCanFallShort) {
    connect();
    storePlan(twoWays());
    show();
    tap("dc_auto_chip_top_2");
    tap("dc_auto_build_steps");
    while (!automatic->isFinished()) applyOrNext();
    EXPECT_EQ(text("dc_auto_done_title"), "Alignment applied");
    clock.advance(Millis(400));
    ASSERT_NE(sheet(), nullptr);
    // Dismissing still submits the outcome, with the plan, readback and time but without the two
    // rating fields.
    sheet()->dismiss();
    settle(Millis(60000));
    ASSERT_EQ(outbox->submitted.size(), 1u);
    const auto& outcome = outbox->submitted[0].second;
    EXPECT_FALSE(outcome.contains("technicianRating") || outcome.contains("technicianComment"));
    EXPECT_TRUE(outcome.contains("appliedPlan") && outcome.contains("readback") && outcome.contains("appliedAt"));

    // Blocks the restore of one channel: index 2 in the prefix is the one reported as Ch 3. The
    // backup is kept after the failure, which is what lets the second restore below succeed.
    processor.setLandingRule([](const QString& command) { return !command.startsWith("[999][2]"); });
    tap("dc_auto_restore");
    settle(Millis(240000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(text("dc_auto_done_title"), "Restore incomplete");
    EXPECT_EQ(text("dc_auto_done_message"),
              "Restore not confirmed on: Ch 3. The previous settings are still saved to try again.");
    snap("auto_done_restore_incomplete");

    processor.setLandingRule({});
    tap("dc_auto_restore");
    settle(Millis(240000));
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(shown("dc_auto_steps"), nullptr);
    // A complete restore leads back to the first step, with no marks left from the earlier run.
    EXPECT_EQ(automatic->stepIndex(), 0);
    EXPECT_EQ(text("dc_auto_message"), "Previous state restored to the processor.");
    EXPECT_EQ(shown("dc_auto_mark_ok"), nullptr) << "no write marked after a full restore";
    snap("auto_restored_first_step");
}

TEST_F(AutoScreen, TheSheetSpeaksTheScreensLanguage) {
    // Set before the screen is built, so the mapping page and the sheet opened from it both come
    // up in Spanish.
    app.scope().locale().setLocale(AppLocale::spanish());
    connect();
    storePlan(twoWays());
    show();
    EXPECT_EQ(text("dc_auto_mapping_title"), QString::fromUtf8("¿Dónde está conectada cada vía?"));
    tap("dc_auto_chip_top_2");
    tap("dc_auto_build_steps");
    // One applied step is enough for the rating to be asked at the end; the remaining steps are
    // skipped.
    tap("dc_auto_apply");
    settle(Millis(120000));
    while (!automatic->isFinished()) tap(shown("dc_auto_skip") ? "dc_auto_skip" : "dc_auto_next");
    clock.advance(Millis(400));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(text("ai_outcome_send"), "Enviar");
    EXPECT_EQ(shown("ai_outcome_star_3")->toolTip(), QString::fromUtf8("Valoración 3 de 5"));
    tap("ai_outcome_skip");
    settle(Millis(60000));
    ASSERT_EQ(outbox->submitted.size(), 1u);
    EXPECT_FALSE(outbox->submitted[0].second.contains("technicianRating"));
}

TEST_F(AutoScreen, ASheetSentWithoutStarsOrWordsGivesAnEmptyRating) {
    // Three outcomes in two layers: the outer value is empty while the sheet is unanswered, the
    // inner one is empty after a dismissal, and both are set once it was sent.
    std::optional<std::optional<OutcomeRating>> answer;
    // The lambda captures nothing on purpose: it is a temporary, and a suspended coroutine would
    // be left with captures of a destroyed object. Parameters are copied into the coroutine's
    // frame; the pointers still need the window and answer to outlive the sheet.
    detach([](QWidget* context, std::optional<std::optional<OutcomeRating>>* out) -> QCoro::Task<void> {
        auto asking = showOutcomeRatingSheet(context);
        *out = co_await std::move(asking);
    }(&app.window(), &answer),
           "test");
    QCoreApplication::sendPostedEvents();
    clock.advance(Millis(400));
    ASSERT_NE(sheet(), nullptr);
    auto* comment = sheet()->findChild<QPlainTextEdit*>("ai_outcome_comment");
    // Spaces around a line break trim down to nothing, so the comment counts as not given and the
    // rating equals a default one.
    QTest::keyClicks(comment, "   ");
    QTest::keyClick(comment, Qt::Key_Return);
    QTest::keyClicks(comment, "  ");
    tap("ai_outcome_send");
    clock.advance(Millis(400));
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value()) << "sent, not dismissed";
    EXPECT_EQ(**answer, OutcomeRating{});
    EXPECT_EQ(sheet(), nullptr);
}

}  // namespace
}  // namespace quorvalen::testing
