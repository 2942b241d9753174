/*
 * Drives the small views of the AI alignment screen through a real widget tree and checks what the
 * user would see: texts, visibility, button effects, geometry and animation. Each test builds a
 * ShownApp, puts a view in its column, calls settle() before reading geometry or taking a picture,
 * and moves time by hand with advance(), so timed behaviour is checked at exact milliseconds.
 * Button presses are observed through counters captured by reference in the callbacks given to the
 * views. Flow states come from one helper, so a case states just the step, stage, status and
 * pending verification it depends on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "screen_fixture.h"
#include "core/motion/motion_settings.h"
#include "screens/ai_alignment/screen/end_view.h"
#include "screens/ai_alignment/screen/error_view.h"
#include "screens/ai_alignment/screen/leaving_view.h"
#include "screens/ai_alignment/screen/phase_header.h"
#include "screens/ai_alignment/screen/processor_hold.h"
#include "screens/ai_alignment/screen/thinking_view.h"

namespace quorvalen {
namespace {

// Builds the smallest flow state a case needs. Without a stage the state has no session at all,
// and then status and judges are ignored, because both live on the session. Passing judges adds a
// pending verification interrupt whose report carries that boolean; leaving it out means no
// interrupt, which is a different case from judges = false.
AiAlignmentFlowState atStep(AiAlignmentStep step, std::optional<int> stage, QString status = "em_andamento",
                            std::optional<bool> judges = std::nullopt) {
    AiAlignmentFlowState state;
    state.step = step;
    if (stage) {
        AlignmentSessionView session;
        session.sessionId = "s1";
        session.status = status;
        session.stage = *stage;
        if (judges) {
            PendingInterrupt interrupt;
            interrupt.id = "i1";
            interrupt.kind = PendingInterrupt::kVerification;
            interrupt.report = nlohmann::json{{"judges", *judges}};
            session.pendingInterrupt = interrupt;
        }
        state.session = session;
    }
    return state;
}

TEST(PhaseHeaderTest, ProgressAndLabelFollowTheStepAndStage) {
    ShownApp shown;
    // An empty progress means the header must be hidden; the label is then not compared, so it
    // stays "".
    struct Case {
        AiAlignmentFlowState state;
        std::optional<double> progress;
        const char* label;
    };
    // The first five rows hide the header: no session, the config and loading steps, and a
    // completed or abandoned session even though its step and stage would otherwise show progress.
    // In the rest, stages 1 to 4 are worth a quarter each, so stage 3 gives 0.75. Stage 0 still
    // shows a sliver of 0.05, and stage 6 stays at 1.0 instead of reaching 1.5. At the verdict
    // step the label changes to "Final measurement" when the pending report says judges = false;
    // true and no interrupt both keep "Final check".
    const Case cases[] = {
        {atStep(AiAlignmentStep::measuring, std::nullopt), std::nullopt, ""},
        {atStep(AiAlignmentStep::config, 1), std::nullopt, ""},
        {atStep(AiAlignmentStep::loading, 1), std::nullopt, ""},
        {atStep(AiAlignmentStep::proposal, 2, AlignmentSessionView::kCompleted), std::nullopt, ""},
        {atStep(AiAlignmentStep::proposal, 2, AlignmentSessionView::kAbandoned), std::nullopt, ""},
        {atStep(AiAlignmentStep::levelSetup, 0), 0.05, "Alignment volume"},
        {atStep(AiAlignmentStep::measuring, 1), 0.25, "Measurements"},
        {atStep(AiAlignmentStep::submitting, 1), 0.25, "Measurements"},
        {atStep(AiAlignmentStep::verdict, 4), 1.0, "Final check"},
        {atStep(AiAlignmentStep::verdict, 4, "em_andamento", true), 1.0, "Final check"},
        {atStep(AiAlignmentStep::verdict, 4, "em_andamento", false), 1.0, "Final measurement"},
        {atStep(AiAlignmentStep::proposal, 1), 0.25, "Suggested gains"},
        {atStep(AiAlignmentStep::proposal, 2), 0.5, "Suggested crossovers"},
        {atStep(AiAlignmentStep::refusal, 3), 0.75, "Timing & polarity"},
        {atStep(AiAlignmentStep::proposal, 6), 1.0, "Final check"},
    };
    auto* header = new PhaseHeader;
    shown.column->addWidget(header);
    shown.column->addStretch(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        header->setState(c.state);
        const std::optional<double> progress = phaseProgress(c.state);
        // Stops the test on a mismatch, since the comparison further down dereferences both
        // optionals.
        ASSERT_EQ(progress.has_value(), c.progress.has_value());
        EXPECT_EQ(header->isVisible(), c.progress.has_value());
        if (!c.progress) continue;
        EXPECT_DOUBLE_EQ(*progress, *c.progress);
        EXPECT_EQ(header->label(), QString::fromUtf8(c.label));
    }
    // The loop ends on a full bar, so a half-way state is set again for the picture.
    header->setState(atStep(AiAlignmentStep::proposal, 2));
    shown.settle();
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_phase_header"));
}

TEST(ThinkingViewTest, SubLineMovesEveryTwoSecondsAndComesBackEverySix) {
    ShownApp shown;
    auto* view = new ThinkingView(shown.app.scheduler(), "Analyzing your measurements…");
    shown.column->addWidget(view);
    shown.settle();
    EXPECT_EQ(view->subLine(), "Reading your measurements…");
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_thinking"));
    const char* expected[] = {"Crossing the ways…", "Asking the assistant…", "Reading your measurements…",
                              "Crossing the ways…"};
    // Each pass starts exactly on a change of text, so 1999 ms later the old line must still stand
    // and 1 ms more must bring the next. The four passes end at 2, 4, 6 and 8 seconds: the first
    // text returns at 6 s, and the fourth pass shows that the cycle starts over.
    for (const char* text : expected) {
        shown.advance(Millis(1999));
        EXPECT_NE(view->subLine(), QString::fromUtf8(text));
        shown.advance(Millis(1));
        EXPECT_EQ(view->subLine(), QString::fromUtf8(text));
    }
    EXPECT_EQ(view->ticks(), 4);
    // Gone, its timer stops.
    delete view;
    // Ten seconds would cover five more changes, so a callback still held by the scheduler would
    // run here against the deleted view.
    shown.advance(Millis(10000));
}

TEST(ProcessorHoldTest, CardsFollowTheTieAndTheZeroingProblem) {
    ShownApp shown;
    int connects = 0, resumes = 0, prepares = 0;
    // The three actions are positional: connect, resume, prepare again. Each counter below is tied
    // to the button that must raise it.
    auto* hold = new ProcessorHold({[&] { ++connects; }, [&] { ++resumes; }, [&] { ++prepares; }});
    auto* step = new QPushButton("Measure");
    step->setObjectName("step_button");
    hold->setContent(step);
    shown.column->addWidget(hold, 1);
    shown.settle();

    struct Case {
        ProcessorTie tie;
        std::optional<QString> problem;
        const char* cardKey;
        const char* text;
        const char* buttonKey;
        int* counter;
        const char* picture;
    };
    // The tie alone raises the first two cards. In the third the tie is connected and the problem
    // text raises the card, and that text is shown on it word for word.
    const Case cases[] = {
        {ProcessorTie::lost, std::nullopt, "ai_processor_lost", "Processor disconnected", "ai_processor_connect", &connects,
         "ai_hold_lost"},
        {ProcessorTie::resuming, std::nullopt, "ai_processor_back", "Processor connected", "ai_processor_resume", &resumes,
         "ai_hold_resuming"},
        {ProcessorTie::connected, QString("This device does not have channels Ch 12."), "ai_zeroing_unconfirmed",
         "This device does not have channels Ch 12.", "ai_prepare_again", &prepares, "ai_hold_zeroing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cardKey);
        hold->setInputs(c.tie, c.problem);
        shown.settle();
        ASSERT_TRUE(hold->isHolding());
        EXPECT_EQ(hold->card()->objectName(), c.cardKey);
        EXPECT_EQ(hold->card()->text(), QString::fromUtf8(c.text));
        // While a card is up, the content behind it must be both disabled and drawn with an
        // effect, so that it looks as unavailable as it is.
        EXPECT_FALSE(step->isEnabled());
        EXPECT_NE(step->graphicsEffect(), nullptr);
        // The card is centred over the step view and fits inside it.
        EXPECT_TRUE(hold->rect().contains(hold->card()->geometry()));
        // One pixel of slack, because QRect::center() rounds to whole pixels when a height is
        // even.
        EXPECT_LE(std::abs(hold->card()->geometry().center().y() - hold->rect().center().y()), 1);
        auto* button = hold->card()->findChild<QPushButton*>(c.buttonKey);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(hold->card()->rect().contains(button->geometry()));
        // Compared as a difference, so the row does not depend on what earlier rows did to the
        // counter.
        const int before = *c.counter;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(*c.counter, before + 1);
        EXPECT_TRUE(testing::saveScreenshot(shown.host, c.picture));
    }
    // Each row raised its own counter once, so a total of three proves that no button also ran
    // another one's action.
    EXPECT_EQ(connects + resumes + prepares, 3);

    // Connected appears here as well as among the holding cases: without a problem it must release
    // the content. The first pass starts from the held state left by the last card, so it checks
    // that the disabling and the effect are really undone.
    for (ProcessorTie free : {ProcessorTie::none, ProcessorTie::connected}) {
        hold->setInputs(free, std::nullopt);
        shown.settle();
        EXPECT_FALSE(hold->isHolding());
        EXPECT_TRUE(step->isEnabled());
        EXPECT_EQ(step->graphicsEffect(), nullptr);
    }
}

TEST(ProcessorHoldTest, CardTextsInEachLanguage) {
    struct Case {
        AppLocale locale;
        const char* lost;
        const char* connect;
        const char* back;
        const char* resume;
    };
    const Case cases[] = {
        {AppLocale::english(), "Processor disconnected", "Connect", "Processor connected", "Continue"},
        {AppLocale::spanish(), "Procesador desconectado", "Conectar", "Procesador conectado", "Continuar"},
        {AppLocale::brazilianPortuguese(), "Processador desconectado", "Conectar", "Processador conectado", "Continuar"},
    };
    for (const Case& c : cases) {
        ShownApp shown(c.locale, {360, 640});
        // All three actions are left empty on purpose; the press at the end of the loop body
        // depends on it.
        auto* hold = new ProcessorHold({});
        hold->setContent(new QLabel("step"));
        shown.column->addWidget(hold, 1);
        shown.settle();
        hold->setInputs(ProcessorTie::lost, std::nullopt);
        EXPECT_EQ(hold->card()->text(), QString::fromUtf8(c.lost));
        EXPECT_EQ(hold->card()->button()->text(), QString::fromUtf8(c.connect));
        hold->setInputs(ProcessorTie::resuming, std::nullopt);
        EXPECT_EQ(hold->card()->text(), QString::fromUtf8(c.back));
        EXPECT_EQ(hold->card()->button()->text(), QString::fromUtf8(c.resume));
        // A press without an action does nothing.
        QTest::mouseClick(hold->card()->button(), Qt::LeftButton);
        if (c.locale.languageCode == "es") EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_hold_resuming_es"));
    }
}

TEST(ErrorViewTest, DetailsAndTheRetryOnlyWhenOffered) {
    ShownApp shown;
    AiAlignmentFlowState state = atStep(AiAlignmentStep::error, 1);
    state.errorMessage = "The service did not answer.";
    state.errorDetails = {"status 503", "try later"};
    int retries = 0, ends = 0;
    auto* withRetry = new ErrorView(state, [&] { ++retries; }, [&] { ++ends; });
    shown.column->addWidget(withRetry, 1);
    shown.settle();
    // The message comes first, then each detail on its own line, in the order given.
    EXPECT_EQ(withRetry->details(), "The service did not answer.\nstatus 503\ntry later");
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_error"));
    QTest::mouseClick(withRetry->findChild<QPushButton*>("ai_error_retry"), Qt::LeftButton);
    QTest::mouseClick(withRetry->findChild<QPushButton*>("ai_error_abandon"), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(ends, 1);

    // An empty retry callback must leave the button out altogether, not just disable it, while the
    // abandon button stays. This state carries no message or details, so the joined text must be
    // empty too.
    auto* withoutRetry = new ErrorView(atStep(AiAlignmentStep::error, 1), {}, [&] { ++ends; });
    EXPECT_EQ(withoutRetry->findChild<QPushButton*>("ai_error_retry"), nullptr);
    EXPECT_NE(withoutRetry->findChild<QPushButton*>("ai_error_abandon"), nullptr);
    EXPECT_TRUE(withoutRetry->details().isEmpty());
    delete withoutRetry;
}

TEST(EndViewTest, CelebrationGrowsItsBadgeAndTerminalEndsPlainly) {
    ShownApp shown;
    int restarts = 0;
    EndView* celebration = celebrationView(shown.app.scheduler(), shown.host, [&] { ++restarts; });
    shown.column->addWidget(celebration, 1);
    shown.settle();
    EXPECT_EQ(celebration->objectName(), "ai_completed");
    EXPECT_EQ(celebration->findChild<QLabel*>("ai_end_title")->text(), "System aligned!");
    EXPECT_EQ(celebration->findChild<QLabel*>("ai_end_message")->text(),
              "Every stage approved. Your system is ready — enjoy the show!");
    EXPECT_EQ(celebration->findChild<QPushButton*>("ai_open_working_volume"), nullptr);
    // No time has been advanced yet, so the badge must still be near the start of its growth.
    EXPECT_LT(celebration->badgeScale(), 0.2);
    double peak = 0;
    // Forty steps of 16 ms make 640 ms. The scale is sampled at each step because the badge
    // overshoots and then falls back to exactly 1.0; a single long advance would show the final
    // value and miss the peak.
    for (int i = 0; i < 40; ++i) {
        shown.advance(Millis(16));
        peak = std::max(peak, celebration->badgeScale());
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_DOUBLE_EQ(celebration->badgeScale(), 1.0);
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_completed"));
    QTest::mouseClick(celebration->findChild<QPushButton*>("ai_end_restart"), Qt::LeftButton);
    EXPECT_EQ(restarts, 1);
    delete celebration;

    // This setting is static and outlives the test, so it must be switched back on below or later
    // tests would run without animations. With it off, the badge is at full size as soon as the
    // view is built, with no time advanced.
    MotionSettings::setAnimationsEnabled(false);
    EndView* still = celebrationView(shown.app.scheduler(), shown.host, {});
    EXPECT_DOUBLE_EQ(still->badgeScale(), 1.0);
    delete still;
    MotionSettings::setAnimationsEnabled(true);

    EndView* terminal = terminalView(shown.app.scheduler(), shown.host, [&] { ++restarts; });
    shown.column->addWidget(terminal, 1);
    shown.settle();
    EXPECT_EQ(terminal->objectName(), "ai_terminated");
    EXPECT_EQ(terminal->findChild<QLabel*>("ai_end_title")->text(), "Session ended");
    // isVisibleTo() tells whether the label itself was hidden, whatever the state of the windows
    // above it.
    EXPECT_FALSE(terminal->findChild<QLabel*>("ai_end_message")->isVisibleTo(terminal));
    // Animations are on again here, so the full size comes from the kind of view and not from the
    // setting.
    EXPECT_DOUBLE_EQ(terminal->badgeScale(), 1.0);
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_terminated"));
    QTest::mouseClick(terminal->findChild<QPushButton*>("ai_end_restart"), Qt::LeftButton);
    EXPECT_EQ(restarts, 2);
}

TEST(FrameCardTest, TheEndAndErrorCardsStandInTheMiddleOfAWideWindow) {
    ShownApp shown(AppLocale::english(), {1280, 720});
    AiAlignmentFlowState failed = atStep(AiAlignmentStep::error, 1);
    failed.errorMessage = "The service did not answer.";
    // Factories instead of ready views, so that each one is built when its turn comes, after the
    // previous one has been deleted and has left the column.
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> views = {
        {"celebration", [&] { return celebrationView(shown.app.scheduler(), shown.host, {}); }},
        {"terminal", [&] { return terminalView(shown.app.scheduler(), shown.host, {}); }},
        {"error", [&] { return new ErrorView(failed, {}, {}); }},
    };
    for (const auto& [name, make] : views) {
        SCOPED_TRACE(name);
        QWidget* view = make();
        shown.column->addWidget(view, 1);
        shown.settle();
        auto* card = view->findChild<QWidget*>("ai_frame_card");
        ASSERT_NE(card, nullptr);
        // The card's position is mapped into the view because geometry() would be relative to its
        // direct parent, which need not be the view.
        const QRect inView(card->mapTo(view, QPoint(0, 0)), card->size());
        // In a window this wide the card must reach its maximum width and stop there instead of
        // stretching.
        EXPECT_EQ(inView.width(), card->maximumWidth());
        // Compares the left and right margins. QRect::right() is left + width - 1, hence the extra
        // 1: a 400 wide card at 300 in a 1000 wide view has right() 699, and 1000 - 699 - 1 = 300.
        // One pixel of difference is allowed for an odd remainder.
        EXPECT_LE(std::abs(inView.left() - (view->width() - inView.right() - 1)), 1)
            << inView.left() << " " << inView.right() << " of " << view->width();
        // Longer than the 640 ms in which the celebration badge comes to rest, so the picture
        // shows it at its final size.
        shown.advance(Millis(1000));
        if (std::string(name) == "celebration") EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_completed_wide"));
        delete view;
    }
}

TEST(LeavingViewTest, ShowsTheEndingText) {
    ShownApp shown;
    auto* view = new LeavingView(shown.app.scheduler());
    shown.column->addWidget(view, 1);
    shown.settle();
    EXPECT_EQ(view->findChild<QLabel*>("ai_leaving_text")->text(), "Ending the session…");
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_leaving"));
}

}  // namespace
}  // namespace quorvalen
