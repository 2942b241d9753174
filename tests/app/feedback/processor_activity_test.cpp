/*
 * Tests the layer that covers the application while a processor write runs. The process-wide
 * ProcessorActivity holds the message, an optional way out and a count of explanations; the layer
 * follows it, and the tests change the one and read the other. A message, even an empty one,
 * raises the layer and blocks input beneath. A tap on the scrim or a call to explain() opens the
 * explanation, and clearing the message lowers the layer and resets its flags. Parts are found by
 * object name.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/motion/motion_settings.h"
#include "feedback_fixture.h"
#include "services/processor_activity.h"
#include "widgets/frame_animation.h"
#include "widgets/layer_stack.h"
#include "widgets/processor_activity_modal.h"

namespace quorvalen {
namespace {

// Expected English wording. Tests that compare with it without setting a locale count on English
// being the language the application starts in.
const QString kLeavingWaits = "So the processor is not left half-written, leaving waits for this write to finish.";

class ProcessorActivityTest : public FeedbackFixture {
protected:
    void SetUp() override {
        // The application has to be started first: the layer needs its scheduler and is placed in
        // its root.
        FeedbackFixture::SetUp();
        // The checks on opacity and on the running drawing need animations switched on.
        MotionSettings::setAnimationsEnabled(true);
        layer = new ProcessorActivityLayer(app.scheduler());
        app.root().layers().setLayer(AppLayer::processorActivity, layer);
    }
    void TearDown() override {
        // The activity outlives the fixture, so a message or way out left here would reach the
        // next test. This runs while the application and its layer still exist.
        activity().setMessage(std::nullopt);
        activity().setWayOut(nullptr);
    }
    ProcessorActivity& activity() { return ProcessorActivity::instance(); }
    template <typename T>
    T* part(const char* name) { return layer->findChild<T*>(name); }
    // The part is dereferenced unchecked, so it must exist in the layer even when hidden; a wrong
    // name crashes instead of returning false.
    bool shown(const char* name) { return part<QWidget>(name)->isVisibleTo(layer); }

    ProcessorActivityLayer* layer = nullptr;
};

TEST_F(ProcessorActivityTest, NoClickReachesBeneathWhileTheMessageIsSet) {
    int clicks = 0;
    buttonOverThePage(clicks);
    const QPoint corner = page()->mapTo(&app.window(), QPoint(10, 10));
    const QPoint centre = page()->mapTo(&app.window(), page()->rect().center());

    activity().setMessage("Writing stage 2");
    EXPECT_TRUE(layer->isVisible());
    // One point near the page's edge and one in its middle, since the layer has to stop clicks
    // wherever they land.
    for (const QPoint& at : {corner, centre}) clickWindowAt(at);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(layer->explaining()) << "a tap on the scrim asks for the explanation";
    app.scheduler().advance(Millis(600));
    app.window().grab().save(screenshotFile("processor_activity_explaining"));

    // An empty text still counts as a write running.
    activity().setMessage(QString());
    clickWindowAt(corner);
    EXPECT_EQ(clicks, 0);

    // Only now is the write over: no value lowers the layer, where the empty text above kept it
    // up.
    activity().setMessage(std::nullopt);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_FALSE(layer->explaining());
    // The same click that was stopped before now counts, which shows that the button was reachable
    // all along.
    clickWindowAt(corner);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ProcessorActivityTest, TypingDoesNotReachTheFocusedFieldBeneath) {
    auto* field = new QLineEdit(page());
    field->show();
    field->setFocus();
    QTest::keyClick(app.window().windowHandle(), Qt::Key_A);
    // Proves that keys sent to the window reach the field; otherwise the unchanged text below
    // would say nothing about the layer.
    ASSERT_EQ(field->text(), "a");
    activity().setMessage("Writing");
    // Tab is among the keys because it could move the focus instead of typing, and C then follows
    // it.
    for (Qt::Key key : {Qt::Key_B, Qt::Key_Tab, Qt::Key_C}) QTest::keyClick(app.window().windowHandle(), key);
    EXPECT_EQ(field->text(), "a");
    activity().setMessage(std::nullopt);
}

TEST_F(ProcessorActivityTest, TheSentenceShowsOnlyWithoutAWayOutOrWithATakenNote) {
    struct Case {
        const char* label;
        bool wayOut;
        std::optional<QString> note;
        bool sentence;
    };
    // The last column is compared both before and after the way out is taken. It therefore depends
    // on whether there is a way out and whether that carries a note, not on the click.
    const Case cases[] = {
        {"no way out", false, std::nullopt, true},
        {"way out without note", true, std::nullopt, false},
        {"way out with note", true, QString("The session ends as soon as the write finishes."), true},
    };
    for (const Case& c : cases) {
        int taken = 0;
        if (c.wayOut)
            activity().setWayOut(std::make_shared<ProcessorActivityWayOut>(
                ProcessorActivityWayOut{"Finish and leave", [&taken] { ++taken; }, c.note}));
        activity().setMessage("Writing the crossover");
        EXPECT_FALSE(shown("processor_activity_explanation")) << c.label << ": drawing only at first";
        activity().explain();
        ASSERT_TRUE(shown("processor_activity_explanation")) << c.label;
        EXPECT_EQ(part<QLabel>("processor_activity_message")->text(), "Writing the crossover") << c.label;
        EXPECT_EQ(shown("processor_activity_reason"), c.sentence) << c.label;
        // The wording is in place even in the case where the label is hidden.
        EXPECT_EQ(part<QLabel>("processor_activity_reason")->text(), kLeavingWaits) << c.label;
        EXPECT_EQ(shown("processor_activity_way_out"), c.wayOut) << c.label;
        if (c.wayOut) {
            QTest::mouseClick(part<QPushButton>("processor_activity_way_out"), Qt::LeftButton);
            EXPECT_EQ(taken, 1) << c.label;
            EXPECT_TRUE(layer->wayOutTaken()) << c.label;
            EXPECT_FALSE(shown("processor_activity_way_out")) << c.label;
            // Taking the way out removes its button in both cases, but only one with a note leaves
            // a line in its place.
            EXPECT_EQ(shown("processor_activity_way_out_taken"), c.note.has_value()) << c.label;
            EXPECT_EQ(shown("processor_activity_reason"), c.sentence) << c.label;
            if (c.note) {
                EXPECT_EQ(part<QLabel>("processor_activity_way_out_taken")->text(), *c.note);
            }
            app.scheduler().advance(Millis(600));
            app.window().grab().save(screenshotFile(QString("processor_activity_%1").arg(c.note ? "note" : "no_note")));
        }
        activity().setMessage(std::nullopt);
        activity().setWayOut(nullptr);
        // Clearing the activity has to reset both flags, or the next case would open already
        // explained and taken.
        EXPECT_FALSE(layer->explaining()) << c.label;
        EXPECT_FALSE(layer->wayOutTaken()) << c.label;
    }
}

TEST_F(ProcessorActivityTest, ReplacingTheWayOutRebuildsAtOnceAndKeepsTheTakenFlag) {
    activity().setMessage("Writing");
    activity().explain();
    EXPECT_TRUE(shown("processor_activity_reason"));
    auto first = std::make_shared<ProcessorActivityWayOut>(ProcessorActivityWayOut{"Leave", [] {}, std::nullopt});
    activity().setWayOut(first);
    EXPECT_TRUE(shown("processor_activity_way_out"));
    EXPECT_FALSE(shown("processor_activity_reason"));
    QTest::mouseClick(part<QPushButton>("processor_activity_way_out"), Qt::LeftButton);
    // The click went to the first way out. The flag stays with the layer, so the replacement's
    // note shows at once without a second click.
    activity().setWayOut(std::make_shared<ProcessorActivityWayOut>(ProcessorActivityWayOut{"Other", [] {}, QString("Noted")}));
    EXPECT_TRUE(layer->wayOutTaken());
    EXPECT_TRUE(shown("processor_activity_way_out_taken"));
    activity().setWayOut(nullptr);
    // With no way out the note has nowhere to come from, and the sentence is back as at the start.
    EXPECT_FALSE(shown("processor_activity_way_out_taken"));
    EXPECT_TRUE(shown("processor_activity_reason"));
    // A new text keeps the layer, its flags and its animation.
    activity().setMessage("Writing stage 3");
    EXPECT_TRUE(layer->explaining());
    EXPECT_TRUE(layer->flow().isRunning());
    EXPECT_EQ(part<QLabel>("processor_activity_message")->text(), "Writing stage 3");
}

TEST_F(ProcessorActivityTest, ExplainWhileIdleOnlyCountsAndTheDrawingRunsWhileRaised) {
    const int before = activity().explanations();
    // explain() returns the count from before its own increment, hence before here and before + 1
    // on the next line.
    EXPECT_EQ(activity().explain(), before);
    EXPECT_EQ(activity().explanations(), before + 1);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_FALSE(layer->flow().isRunning());

    activity().setMessage("Writing");
    // The explanation asked for while idle is not carried over to the next message.
    EXPECT_FALSE(layer->explaining());
    EXPECT_TRUE(layer->flow().isRunning());
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.0);
    // 96 ms falls inside the fade-in, so the opacity is strictly between its ends; at 196 ms it is
    // complete.
    app.scheduler().advance(Millis(96));
    EXPECT_GT(layer->opacity(), 0.0);
    EXPECT_LT(layer->opacity(), 1.0);
    app.scheduler().advance(Millis(100));
    EXPECT_DOUBLE_EQ(layer->opacity(), 1.0);
    // The phase runs once per 2.4 s and starts over.
    app.scheduler().advance(Millis(1200) - Millis(196) + Millis(4));
    // The steps add up to 1204 ms since the message was set, and 1204 / 2400 is about 0.502. The
    // tolerance of 0.01 is worth 24 ms.
    EXPECT_NEAR(layer->flow().value(), 0.5, 0.01);
    app.scheduler().advance(Millis(1200));
    // At 2404 ms the phase has just wrapped to about 0.002. Without the extra 4 ms the check would
    // sit right on the wrap, where a value near 1 is as close.
    EXPECT_NEAR(layer->flow().value(), 0.0, 0.01);

    activity().setMessage(std::nullopt);
    EXPECT_FALSE(layer->flow().isRunning());
}

}  // namespace
}  // namespace quorvalen

namespace quorvalen {
namespace {

TEST_F(ProcessorActivityTest, TheSentenceFollowsTheActiveLanguage) {
    struct Case {
        AppLocale locale;
        QString sentence;
    };
    const Case cases[] = {
        {AppLocale::spanish(), "Para que el procesador no quede a medias, la salida espera a que termine esta escritura."},
        {AppLocale::brazilianPortuguese(), "Para o processador não ficar pela metade, a saída espera esta escrita terminar."},
        {AppLocale::english(), kLeavingWaits},
    };
    activity().setMessage("Writing");
    activity().explain();
    for (const Case& c : cases) {
        // The language changes while the explanation is open, so the label has to be reworded in
        // place. English comes last, so a label that never changed fails on the first case.
        app.scope().locale().setLocale(c.locale);
        app.scheduler().runDue();
        EXPECT_EQ(part<QLabel>("processor_activity_reason")->text(), c.sentence) << c.locale.languageCode.toStdString();
    }
}

}  // namespace
}  // namespace quorvalen
