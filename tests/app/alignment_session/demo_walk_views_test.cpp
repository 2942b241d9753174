/*
 * Walks a whole demo session through the measuring view, from the first round to the concluded
 * session. The real controller's state is copied into the view's inputs, the view's buttons call
 * back into the controller, and a listener refreshes the inputs on each change. The scripted
 * service answers each submitted round with the next view, while the virtual clock moves only
 * inside the drive calls.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/alignment_session/demo_session_fixture.h"
#include "core/async/detach.h"
#include "screens/ai_alignment/widgets/measure/live_measure_modal.h"
#include "screens/ai_alignment/widgets/measure/measure_step_view.h"

namespace quorvalen {
namespace {

using namespace testing;
using Script = AlignmentServiceScript;

// A demo session of the real controller, measured by pressing the measuring view's buttons.
class DemoWalkTest : public DemoSessionFixture {
protected:
    // The view's inputs from the controller, its actions going to the controller.
    MeasureStepInputs inputs() {
        // The state is copied here, so the view sees a later change only when it is given new
        // inputs. The callbacks reach the live controller; stop and redo are asynchronous and are
        // detached because a button press cannot await them.
        MeasureStepInputs in;
        in.state = alignment->state();
        in.onStart = [this] { alignment->startLiveMeasurement(); };
        in.onStop = [this] { detach(alignment->stopLiveMeasurement(), "test_stop"); };
        in.onCapture = [this] { alignment->captureCurrent(); };
        in.onRedo = [this] { detach(alignment->redoPreviousCapture(), "test_redo"); };
        in.onAdvance = [this] { alignment->advance(); };
        in.onCancelAutoAdvance = [this] { alignment->cancelAutoAdvance(); };
        in.automationOn = alignment->isAutomationOn();
        in.automationNote = alignment->automationNote();
        return in;
    }
};

TEST_F(DemoWalkTest, EveryRoundIsMeasuredThroughTheViewsUntilTheSessionConcludes) {
    for (const char* purpose : {"set_a", "set_b", "set_c"}) script.setDemoPayload(purpose, payloadOf(purpose));
    alignment->setAutomation(nullptr);
    ASSERT_TRUE(drive(slotOf(alignment->startDemoSession(AlignmentEngineKind::interface, {}))));
    const QString id = alignment->state().session->sessionId;
    const auto request = [&](const char* purpose, const char* interruptId) {
        return Script::view(id, "aguardando_medicao", 1,
                            Script::interrupt(interruptId, "measurement_request", 1, {{"purpose", purpose}}));
    };
    // One view for each submitted round: the first opens set_b, the second opens set_c and the
    // third concludes the session.
    script.scriptViews(id, {request("set_b", "m-1"), request("set_c", "m-2"), Script::view(id, "concluida", 4)});

    MeasureStepView view(clock, inputs());
    view.resize(420, 860);
    // Without this refresh the view would keep its first inputs and its buttons would not follow
    // the controller.
    const int listener = alignment->addListener([&] { view.setInputs(inputs()); });
    int captures = 0;
    // The limit of 40 ends the loop if the session never concludes; the ten expected captures stay
    // well below it.
    for (int i = 0; i < 40 && alignment->state().step != AiAlignmentStep::completed; ++i) {
        // A submitted round may open another one or conclude the session, so the step is read
        // again once submitting is over.
        ASSERT_TRUE(driveUntil([&] { return alignment->state().step != AiAlignmentStep::submitting; }));
        if (alignment->state().step == AiAlignmentStep::completed) break;
        ASSERT_EQ(alignment->state().step, AiAlignmentStep::measuring);
        auto* start = view.findChild<QPushButton*>("ai_measure_start");
        ASSERT_NE(start, nullptr) << "Measure, not Next, while the round is open";
        ASSERT_TRUE(start->isVisibleTo(&view));
        start->click();
        ASSERT_TRUE(driveUntil([&] { return alignment->state().canCapture(); }));
        ASSERT_TRUE(view.showsSheet());
        auto* capture = view.sheet()->findChild<QPushButton*>("ai_measure_capture");
        ASSERT_TRUE(capture->isEnabled()) << capture->text().toStdString();
        EXPECT_EQ(capture->text(), "Capture");
        // Both counts are read before the click, because the last capture of a round can replace
        // the round's state.
        const int before = alignment->state().capturedCount();
        const int round = alignment->state().totalCaptures();
        capture->click();
        ASSERT_TRUE(driveUntil([&] {
            const AiAlignmentFlowState& s = alignment->state();
            return s.step != AiAlignmentStep::measuring || (s.capturedCount() > before && !s.isLive);
        }));
        captures += 1;
        // With four captures in a round, before is 3 at the last one: the round is then submitted,
        // so there is no redo button to check.
        if (before + 1 == round) continue;  // the round goes to the service by itself
        EXPECT_TRUE(view.findChild<QPushButton*>("ai_measure_redo")->isEnabled()) << "a capture is stored";
    }
    // The listener holds a reference to the local view, which is destroyed before the controller,
    // so it must go first.
    alignment->removeListener(listener);
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::completed);
    // Three isolated ways for set_a, three for set_b, and three plus the summed capture for set_c.
    EXPECT_EQ(captures, 3 + 3 + 4);
    EXPECT_EQ(script.bodiesOf(id, "measurements").size(), 3);
}

}  // namespace
}  // namespace quorvalen
