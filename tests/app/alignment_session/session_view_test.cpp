/*
 * Checks how a session answer in JSON becomes a view, and what the view and its pending interrupt
 * derive from it. Reading happens in two stages: fromJson rejects wrongly typed numbers and lists
 * at once with ModelTypeError, while reports and proposals are kept as raw JSON and checked only
 * when a method asks for their content, with ModelFormatError for a malformed inversion. The
 * derived answers depend on the session status, on the kind and stage of the interrupt and on
 * flags in the answer, so the cases vary one of these at a time where they can.
 */
#include <gtest/gtest.h>

#include "screens/ai_alignment/models/alignment_session_view.h"
#include "screens/ai_alignment/models/model_read_error.h"

namespace quorvalen {
namespace {

using nlohmann::json;

// Malformed text makes json::parse throw its own error type, so a ModelTypeError seen by a test
// comes from the reading of the fields and not from the syntax.
AlignmentSessionView viewOf(const char* text) { return AlignmentSessionView::fromJson(json::parse(text)); }

// Fractions are cut off, so 2.9 gives stage 2, and null gives 0 like a missing field, but a quoted
// number throws. A pendingInterrupt that is a list counts as none, whereas a wrong type inside an
// interrupt object fails the whole answer. The gains flag has three states: the text "false"
// leaves it unset, which differs from a real false.
TEST(AlignmentSessionViewTest, ReadsLenientlyButStrictlyForNumbersAndLists) {
    struct Case {
        const char* answer;
        bool fails;
        int stage;
        bool hasInterrupt;
        std::optional<bool> adjust;
    };
    const std::vector<Case> cases = {
        {R"({"stage": 2.0})", false, 2, false, std::nullopt},
        {R"({"stage": 2.9})", false, 2, false, std::nullopt},
        {R"({"stage": null})", false, 0, false, std::nullopt},
        {R"({"stage": "2"})", true, 0, false, std::nullopt},
        {R"({"loopCount": "1"})", true, 0, false, std::nullopt},
        {R"({"loopCount": 3})", false, 0, false, std::nullopt},
        {R"({"pendingInterrupt": []})", false, 0, false, std::nullopt},
        {R"({"pendingInterrupt": {"id": "i"}})", false, 0, true, std::nullopt},
        {R"({"pendingInterrupt": {"stage": "3"}})", true, 0, false, std::nullopt},
        {R"({"pendingInterrupt": {"alternatives": "skip"}})", true, 0, false, std::nullopt},
        {R"({"adjustOutputGains": "false"})", false, 0, false, std::nullopt},
        {R"({"adjustOutputGains": false})", false, 0, false, false},
        {R"({"adjustOutputGains": true})", false, 0, false, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.answer);
        if (item.fails) {
            // No view exists after a throw, so the other expected values of a failing case are not
            // compared.
            EXPECT_THROW(viewOf(item.answer), ModelTypeError);
            continue;
        }
        const AlignmentSessionView view = viewOf(item.answer);
        EXPECT_EQ(view.stage, item.stage);
        EXPECT_EQ(view.pendingInterrupt.has_value(), item.hasInterrupt);
        EXPECT_EQ(view.adjustOutputGains, item.adjust);
    }
}

// Texts are lenient and flags are not: the number 17 becomes the session id "17", but the text
// "true" leaves a flag off. A proposals value that is a list is replaced by an empty object, and
// missing texts become empty ones.
TEST(AlignmentSessionViewTest, TextsAndFlagsReadAsTheyCame) {
    const AlignmentSessionView view = viewOf(R"({"sessionId": 17, "acceptsStage3Alternatives": "true",
        "acceptsSetBPolarityProbe": true, "proposals": [1],
        "pendingInterrupt": {"kind": "approval", "stage": 3, "purpose": "set_c", "proposal": "x",
                             "refusal": {"cause": "weak_signal"}, "alternatives": ["skip", 3, "remeasure"]}})");
    EXPECT_EQ(view.sessionId, "17");
    EXPECT_EQ(view.status, "");
    EXPECT_FALSE(view.acceptsStage3Alternatives);
    EXPECT_TRUE(view.acceptsSetBPolarityProbe);
    EXPECT_TRUE(view.proposals.is_object() && view.proposals.empty());
    // Dereferencing is valid because this answer carries an interrupt object; the reference lives
    // as long as view.
    const PendingInterrupt& interrupt = *view.pendingInterrupt;
    EXPECT_EQ(interrupt.id, "");
    EXPECT_EQ(interrupt.purpose, "set_c");
    EXPECT_FALSE(interrupt.expects);
    EXPECT_FALSE(interrupt.proposal) << "only objects are kept";
    // The number 3 is dropped here, whereas culpritViaIds turns a number into text.
    EXPECT_EQ(interrupt.alternatives, (QStringList{"skip", "remeasure"}));
    EXPECT_FALSE(interrupt.isRefusedForWeakSignal()) << "the kind is not a refusal";
}

// No report, no inversion_to_apply and a null one all mean that nothing is to be inverted, and
// give an empty list. Any other value must be an object whose via_ids is a list of texts. One
// wrong entry, as in ["sub", 2], rejects the whole request, so a caller never gets a partial list
// of ways to invert.
TEST(PendingInterruptTest, InversionWaysAreStrict) {
    struct Case {
        const char* report;  // nullptr: no report
        bool fails;
        QStringList ways;
    };
    const std::vector<Case> cases = {
        {nullptr, false, {}},
        {R"({})", false, {}},
        {R"({"inversion_to_apply": null})", false, {}},
        {R"({"inversion_to_apply": {"via_ids": ["sub", "medio"]}})", false, {"sub", "medio"}},
        {R"({"inversion_to_apply": {"via_ids": ["sub", 2]}})", true, {}},
        {R"({"inversion_to_apply": {"via_ids": "sub"}})", true, {}},
        {R"({"inversion_to_apply": {}})", true, {}},
        {R"({"inversion_to_apply": ["sub"]})", true, {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.report ? item.report : "none");
        PendingInterrupt interrupt;
        // A nullptr case leaves the report as the interrupt was constructed, which is how a
        // missing report is tested.
        if (item.report) interrupt.report = json::parse(item.report);
        if (!item.fails) {
            EXPECT_EQ(interrupt.inversionViaIds(), item.ways);
            continue;
        }
        // A try block is used because the message is checked as well as the type. Without
        // ADD_FAILURE a call that returned normally would pass unnoticed.
        try {
            interrupt.inversionViaIds();
            ADD_FAILURE() << "no error";
        } catch (const ModelFormatError& error) {
            EXPECT_STREQ(error.what(), "Invalid vias in final inversion request");
        }
    }
}

TEST(PendingInterruptTest, RefusalsAndJudging) {
    // Both the kind and the cause are needed for a weak-signal refusal; the same cause under the
    // kind approval is tested above and gives false. The culprit 4 is kept as the text "4".
    const PendingInterrupt refused = PendingInterrupt::fromJson(
        json::parse(R"({"kind": "refusal", "refusal": {"cause": "weak_signal", "culprit_via_ids": ["sub", 4]}})"));
    EXPECT_TRUE(refused.isRefusedForWeakSignal());
    EXPECT_EQ(refused.culpritViaIds(), (QStringList{"sub", "4"}));
    EXPECT_TRUE(PendingInterrupt{}.culpritViaIds().isEmpty());
    PendingInterrupt notAList;
    // No refusal at all gives an empty list, but a lone text where the list belongs throws.
    notAList.refusal = json::parse(R"({"culprit_via_ids": "sub"})");
    EXPECT_THROW(notAList.culpritViaIds(), ModelTypeError);

    // Judging is the default and only a literal false switches it off; null, the text "false" and
    // a missing key all leave it on.
    const std::vector<std::pair<const char*, bool>> judging = {
        {R"({"judges": false})", false}, {R"({"judges": null})", true}, {R"({"judges": "false"})", true}, {"{}", true}};
    EXPECT_TRUE(PendingInterrupt{}.judges()) << "no report judges";
    for (const auto& [report, judges] : judging) {
        PendingInterrupt interrupt;
        interrupt.report = json::parse(report);
        EXPECT_EQ(interrupt.judges(), judges) << report;
    }
}

// The status is looked at first: while the session awaits its verdict, a confirmation of true is
// ignored and no ways are returned. In a terminal session the ways come back only with confirmed
// true, so the rejected case yields none although its request names sub. The last case has no
// proposals, so its confirmation comes from the report of the pending interrupt, and the number 1
// is refused as a boolean.
TEST(AlignmentSessionViewTest, InversionConfirmationOnlyForTerminalSessions) {
    struct Case {
        const char* answer;
        bool fails;
        std::optional<bool> confirmed;
        QStringList ways;
    };
    const std::vector<Case> cases = {
        {R"({"status": "aguardando_veredito", "proposals": {"verification":
            {"inversion_confirmation": {"confirmed": true}, "inversion_to_apply": {"via_ids": ["sub"]}}}})",
         false, std::nullopt, {}},
        {R"({"status": "concluida", "proposals": {"verification":
            {"inversion_confirmation": {"confirmed": true}, "inversion_to_apply": {"via_ids": ["sub"]}}}})",
         false, true, {"sub"}},
        {R"({"status": "rejeitada", "proposals": {"verification":
            {"inversion_confirmation": {"confirmed": false}, "inversion_to_apply": {"via_ids": ["sub"]}}}})",
         false, false, {}},
        {R"({"status": "abandonada", "proposals": {"verification": {}}})", false, std::nullopt, {}},
        {R"({"status": "concluida", "proposals": {"verification": []}})", false, std::nullopt, {}},
        {R"({"status": "concluida", "proposals": {"verification": {"inversion_confirmation": "yes"}}})", true,
         std::nullopt, {}},
        {R"({"status": "encerrada_sem_aprovacao", "pendingInterrupt": {"report":
            {"inversion_confirmation": {"confirmed": 1}}}})",
         true, std::nullopt, {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.answer);
        // The view is built outside the EXPECT_THROW because a malformed confirmation does not
        // stop the answer from being read; the error is raised when the confirmation is asked for.
        const AlignmentSessionView view = viewOf(item.answer);
        if (item.fails) {
            EXPECT_THROW(view.inversionConfirmed(), ModelFormatError);
            continue;
        }
        EXPECT_EQ(view.inversionConfirmed(), item.confirmed);
        EXPECT_EQ(view.confirmedInversionViaIds(), item.ways);
    }
}

// Completed and ended without approval are narrower than terminal: rejeitada and abandonada are
// terminal but neither of the two. An empty status, which is what an answer without the field
// gives, is not terminal.
TEST(AlignmentSessionViewTest, StatusReadings) {
    struct Case {
        const char* status;
        bool terminal, completed, endedWithoutApproval;
    };
    const std::vector<Case> cases = {{"concluida", true, true, false},
                                     {"rejeitada", true, false, false},
                                     {"encerrada_sem_aprovacao", true, false, true},
                                     {"abandonada", true, false, false},
                                     {"aguardando_medicao_a", false, false, false},
                                     {"", false, false, false}};
    for (const Case& item : cases) {
        AlignmentSessionView view;
        view.status = item.status;
        EXPECT_EQ(view.isTerminal(), item.terminal) << item.status;
        EXPECT_EQ(view.isCompleted(), item.completed) << item.status;
        EXPECT_EQ(view.isEndedWithoutApproval(), item.endedWithoutApproval) << item.status;
    }
    // A null alignment counts as no result, while an empty object already counts as one.
    EXPECT_TRUE(viewOf(R"({"proposals": {"alignment": null}})").hasNoAlignmentResult());
    EXPECT_FALSE(viewOf(R"({"proposals": {"alignment": {}}})").hasNoAlignmentResult());
}

// Gain is stage 1 and crossover stage 2. With stage 2 pending, crossover is left out and only 1
// remains; an interrupt that names no stage removes neither. Alignment, whose kind is report, and
// verification appear in none of the results.
TEST(AlignmentSessionViewTest, ApprovedStageProposalsSkipThePendingStage) {
    const char* proposals = R"("proposals": {"gain": {"kind": "proposal", "g": 1}, "crossover": {"kind": "proposal"},
        "alignment": {"kind": "report"}, "verification": {"kind": "proposal"}})";
    // The fragment brings its own leading comma, so the joined text is valid JSON with or without
    // an interrupt. The temporary string lives until the return statement ends, after viewOf has
    // parsed it.
    const auto approved = [&](const char* interrupt) {
        return viewOf(("{" + std::string(proposals) + interrupt + "}").c_str()).approvedStageProposals().keys();
    };
    EXPECT_EQ(approved(""), QList<int>{}) << "no pending interrupt";
    EXPECT_EQ(approved(R"(, "pendingInterrupt": {"stage": 2})"), QList<int>{1});
    EXPECT_EQ(approved(R"(, "pendingInterrupt": {"stage": 3})"), (QList<int>{1, 2}));
    EXPECT_EQ(approved(R"(, "pendingInterrupt": {})"), (QList<int>{1, 2}));
    // The view is a temporary that is gone after this statement, so the proposals read below must
    // be copies and not refer into it.
    const auto copied = viewOf(("{" + std::string(proposals) + R"(, "pendingInterrupt": {"stage": 2}})").c_str())
                            .approvedStageProposals();
    EXPECT_EQ(copied.value(1)["g"], 1);
}

// The result has its own order, not that of the answer: skip, retry, remeasure gives remeasure,
// skip, and the unknown retry is dropped. The session flag, the kind approval and stage 3 are all
// required; the last three cases break the stage, the kind and the flag in turn.
TEST(AlignmentSessionViewTest, OfferedAlternatives) {
    struct Case {
        const char* answer;
        QList<AlignmentAlternative> offered;
    };
    const std::vector<Case> cases = {
        {R"({"acceptsStage3Alternatives": true, "pendingInterrupt": {"kind": "approval", "stage": 3,
            "alternatives": ["skip", "retry", "remeasure"]}})",
         {AlignmentAlternative::remeasure, AlignmentAlternative::skip}},
        {R"({"acceptsStage3Alternatives": true, "pendingInterrupt": {"kind": "approval", "stage": 3,
            "alternatives": ["skip"]}})",
         {AlignmentAlternative::skip}},
        {R"({"acceptsStage3Alternatives": true, "pendingInterrupt": {"kind": "approval", "stage": 2,
            "alternatives": ["skip"]}})",
         {}},
        {R"({"acceptsStage3Alternatives": true, "pendingInterrupt": {"kind": "verification", "stage": 3,
            "alternatives": ["skip"]}})",
         {}},
        {R"({"pendingInterrupt": {"kind": "approval", "stage": 3, "alternatives": ["skip"]}})", {}},
    };
    for (const Case& item : cases) EXPECT_EQ(viewOf(item.answer).offeredAlternatives(), item.offered) << item.answer;
}

}  // namespace
}  // namespace quorvalen
