/*
 * Pins how an automation result becomes a problem text for the user, how those texts are kept per
 * label, and how the busy text reaches the notice in ProcessorActivity. Each test works on one
 * notes object over a fake session whose counters stand in for listeners and for the real abandon.
 * Results go in through noteAutomation, the joined text comes out of automationNote, and the
 * session is notified when something changed. The notice is reached through a shared instance, so
 * the fixture takes its own down after each test to keep it from leaking into the next.
 */
#include "processor_side_fixture.h"

namespace quorvalen::testing {
namespace {

// session is declared before notes because notes is built from it; members are destroyed in
// reverse order, so the session outlives the notes that refer to it.
class ProcessorNotesTest : public ::testing::Test {
protected:
    ActiveLanguage language;
    FakeAlignmentSession session;
    AlignmentProcessorNotes notes{session};

    void TearDown() override { notes.takeDownMyNotice(); }
};

// A null note leaves the optional empty, which the cases below need to tell "0 of 0 with a reason"
// from "0 of 0, nothing to say".
AutomationResult result(int attempted, int confirmed, const char* note = nullptr) {
    AutomationResult made{attempted, confirmed, std::nullopt, false};
    if (note) made.note = QString::fromUtf8(note);
    return made;
}

TEST_F(ProcessorNotesTest, ProblemTextOfAResult) {
    struct Case {
        AutomationResult result;
        const char* label;
        std::optional<QString> text;
    };
    // The count is attempted minus confirmed, so 3 and 1 give "2 of 3". Nothing attempted but a
    // note present reads as "not done"; everything confirmed with a note gives the note alone,
    // without its label.
    const std::vector<Case> cases = {
        {result(3, 1), "Zero channels", QString("Zero channels: 2 of 3 did not confirm")},
        {result(0, 0, "processor not connected"), "release the alignment ways",
         QString("release the alignment ways: not done — processor not connected")},
        {result(2, 1, "gain clamped"), "apply stage 1",
         QString("apply stage 1: 1 of 2 did not confirm · gain clamped")},
        {result(1, 1, "gain clamped"), "apply stage 1", QString("gain clamped")},
        {result(2, 2), "Zero channels", std::nullopt},
        {result(0, 0), "Zero channels", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlignmentProcessorNotes::problemText(c.result, c.label), c.text) << c.label;
        // isClean has to agree with the absence of a text. One of one with "gain clamped" is
        // therefore not clean, although its write was confirmed.
        EXPECT_EQ(c.result.isClean(), !c.text.has_value()) << c.label;
    }
    // isConfirmed holds for one of one but not for two of two, so it cannot be used to ask whether
    // a whole batch landed.
    EXPECT_TRUE((AutomationResult{1, 1, std::nullopt, false}).isConfirmed());
    EXPECT_FALSE((AutomationResult{2, 2, std::nullopt, false}).isConfirmed());

    // The wording follows the language in use at the call, while the label is passed through as
    // given; the caller has to hand over a label already in that language.
    language.use(AppLocale::fromTag("es"));
    EXPECT_EQ(AlignmentProcessorNotes::problemText({3, 1, std::nullopt, false}, "Poner a cero"),
              "Poner a cero: 2 de 3 no se confirmaron");
    language.use(AppLocale::fromTag("pt"));
    EXPECT_EQ(AlignmentProcessorNotes::problemText(AutomationResult::nothingDone("x"), "Zerar"), "Zerar: não feito — x");
}

TEST_F(ProcessorNotesTest, ProblemsKeepTheirOrderAndACleanResultClearsOnlyItsLabel) {
    // The third call replaces the first under the same label: 2 of 1 unconfirmed becomes 4
    // attempted with 3 confirmed, hence "1 of 4", and two problems remain instead of three.
    notes.noteAutomation({2, 1, std::nullopt, false}, "Zero channels");
    notes.noteAutomation(AutomationResult::nothingDone("processor not connected"), "restore the mutes");
    notes.noteAutomation({4, 3, std::nullopt, false}, "Zero channels");
    ASSERT_EQ(notes.processorProblems().size(), 2);
    EXPECT_EQ(notes.processorProblems().front().first, "restore the mutes") << "a re-noted problem moves to the end";
    EXPECT_EQ(notes.problemOf("Zero channels"), "Zero channels: 1 of 4 did not confirm");

    // Preparation texts come before the problems whatever the order of the calls; here they are
    // set after the problems were noted.
    notes.setPreparationNote(QString("Turn the amplifier on"));
    notes.appendPreparationNote("Check the cable");
    EXPECT_EQ(notes.automationNote(), "Turn the amplifier on · Check the cable · restore the mutes: not done — "
                                      "processor not connected · Zero channels: 1 of 4 did not confirm");

    // The calls above have notified too, so the count is compared with a baseline.
    const int before = session.notified;
    notes.noteAutomation({4, 4, std::nullopt, false}, "Zero channels");
    EXPECT_FALSE(notes.problemOf("Zero channels"));
    EXPECT_TRUE(notes.problemOf("restore the mutes"));
    EXPECT_EQ(session.notified, before + 1);
    // Neither call changes anything: the label was cleared by the clean result, and the
    // preparation note already equals this joined text.
    notes.clearProcessorProblem("Zero channels");
    notes.setPreparationNote(QString("Turn the amplifier on · Check the cable"));
    EXPECT_EQ(session.notified, before + 1) << "nothing changed, nobody told";

    session.disposed = true;
    notes.noteAutomation({1, 0, std::nullopt, false}, "Zero channels");
    EXPECT_EQ(session.notified, before + 1) << "a disposed session is not told";
}

TEST_F(ProcessorNotesTest, TheBusyTextRaisesTheNoticeWithAWayOutOnlyWhileASessionIsOpen) {
    ProcessorActivity& activity = ProcessorActivity::instance();
    notes.setAutomationBusy(QString("Zeroing the channels…"));
    EXPECT_EQ(activity.message(), "Zeroing the channels…");
    EXPECT_FALSE(activity.wayOut()) << "no session open";

    session.open("s-1");
    // The text is the same as before, yet the way out appears: it is decided again at each set,
    // from the session as it is then.
    notes.setAutomationBusy(QString("Zeroing the channels…"));
    ASSERT_TRUE(activity.wayOut());
    EXPECT_EQ(activity.wayOut()->label, "Finish and leave");
    EXPECT_EQ(activity.wayOut()->takenNote, "The session ends as soon as the write finishes.");
    activity.wayOut()->onTake();
    EXPECT_EQ(session.abandoned, 1);

    session.state = session.state.copyWith({.isLeaving = true});
    notes.setAutomationBusy(QString("Zeroing the channels…"));
    EXPECT_FALSE(activity.wayOut()) << "the session is already being left";

    // A late release from one step must not wipe the text of the step that followed it, so the
    // release names the text it means to remove.
    notes.releaseAutomationBusy("Returning the alignment volume…");
    EXPECT_EQ(notes.automationBusyText(), "Zeroing the channels…") << "only the step's own text is released";
    notes.releaseAutomationBusy("Zeroing the channels…");
    EXPECT_FALSE(notes.automationBusyText());
    EXPECT_FALSE(activity.message());
}

TEST_F(ProcessorNotesTest, AnotherAlignmentCannotTakeDownTheNotice) {
    ProcessorActivity& activity = ProcessorActivity::instance();
    FakeAlignmentSession otherSession;
    {
        AlignmentProcessorNotes other(otherSession);
        other.setAutomationBusy(QString("first"));
        notes.setAutomationBusy(QString("second"));
        // other clears its text after notes has raised its own, and is then destroyed at the end
        // of the block; neither may remove "second".
        other.setAutomationBusy(std::nullopt);
        EXPECT_EQ(activity.message(), "second") << "the notice belongs to the later step";
    }
    EXPECT_EQ(activity.message(), "second");
    {
        // The scope replaces "second", and on leaving it clears the notice without bringing
        // "second" back.
        AlignmentProcessorNotes::BusyScope scope(notes, "inner");
        EXPECT_EQ(activity.message(), "inner");
    }
    EXPECT_FALSE(activity.message()) << "the scope released its own text";
    {
        // Nothing clears the text here; the destructor alone has to take the notice down.
        AlignmentProcessorNotes gone(otherSession);
        gone.setAutomationBusy(QString("gone"));
    }
    EXPECT_FALSE(activity.message()) << "a disposed alignment takes its notice down";
}

}  // namespace
}  // namespace quorvalen::testing
