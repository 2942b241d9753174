/*
 * Checks how the answer steps turn the service's JSON into texts, colours, buttons and callbacks.
 * A test usually wraps a proposal, report or refusal in a PendingInterrupt, adds the declared ways
 * and some callbacks to a view's Inputs, and puts the view into a real page through Shown. It then
 * finds child widgets by object name, so those names are a contract between the views and these
 * tests. Clicks append a word to a string list, which proves both which callback ran and in what
 * order. Formatting helpers and static functions are also checked directly, without a page.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "screen_fixture.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/widgets/kept_gains_bars.h"
#include "screens/ai_alignment/widgets/pair_signals.h"
#include "screens/ai_alignment/widgets/proposal_step_view.h"
#include "screens/ai_alignment/widgets/proposal_texts.h"
#include "screens/ai_alignment/widgets/refusal_step_view.h"
#include "screens/ai_alignment/widgets/step_parts.h"
#include "screens/ai_alignment/widgets/verdict_step_view.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen {
namespace {

using nlohmann::json;
using namespace proposal_texts;

// The order matters: a way's display name comes from its position, so "sub" reads as "Way 1" and
// "mid" as "Way 2". Ids outside this list, such as "x9" and "horn" below, stand for undeclared
// ways and are shown by id or left out.
QList<AiViaConfig> threeVias() {
    QList<AiViaConfig> vias;
    for (const char* id : {"sub", "mid", "tweet"}) {
        AiViaConfig via;
        via.id = id;
        vias << via;
    }
    return vias;
}

// The stage picks the card that ProposalStepView builds, and it also goes into the id, so stage 2
// gives "i2". The stage is set here unconditionally; the test for an absent stage resets it
// afterwards.
PendingInterrupt approvalOf(int stage, json proposal) {
    PendingInterrupt interrupt;
    interrupt.id = "i" + QString::number(stage);
    interrupt.kind = PendingInterrupt::kApproval;
    interrupt.stage = stage;
    interrupt.proposal = std::move(proposal);
    return interrupt;
}

QString textAt(QWidget* root, const QString& key) {
    auto* label = root->findChild<QLabel*>(key);
    return label ? label->text() : QStringLiteral("<none>");
}

// Texts come in the order findChildren returns them, and the callers compare whole lists, so a
// reordered, extra or missing label fails the check. No match gives an empty list.
QStringList textsOf(QWidget* root, const QString& key) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>(key)) texts << label->text();
    return texts;
}

// The caption is read from the "label" property and not from text(). A null button gives an empty
// string, which lets the verdict table use "" for an absent retry button.
QString labelOf(QPushButton* button) { return button ? button->property("label").toString() : QString(); }

// The colour a label draws its text in.
bool inkIs(QLabel* label, const QColor& color) {
    // A null label counts as a mismatch, so a failed lookup fails the expectation instead of being
    // dereferenced.
    return label && label->palette().color(QPalette::WindowText) == color;
}

// Top edges are compared in window coordinates because the two widgets may have different parents,
// whose local positions can't be compared. The match is exact, so widgets on one line must also
// share their top edge.
bool sameLine(QWidget* a, QWidget* b) {
    return a->mapTo(a->window(), QPoint(0, 0)).y() == b->mapTo(b->window(), QPoint(0, 0)).y();
}

// A proposal view in the shown page, at the given size.
struct Shown : ShownApp {
    // The size comes first here, unlike in ShownApp, because most tests change only the size and
    // keep English.
    explicit Shown(QSize size = {400, 800}, AppLocale locale = AppLocale::english()) : ShownApp(locale, size) {}
    template <typename View>
    View* place(View* view) {
        // The view must be in the column and laid out before positions or visibility mean
        // anything. The clock then moves on 1200 ms, so the checks see the view as it stands after
        // that time. Views placed earlier stay in the column unless deleted, which is why lookups
        // start from the returned view and not from the host.
        column->addWidget(view);
        settle();
        advance(Millis(1200));
        return view;
    }
};

// The service names the stage it blames by number; only a whole stage from 1 to 3 is one, and a number far
// outside any integer is no stage (the sanitized run stops on a cast that overflows).
TEST(VerdictStepViewTest, OnlyAStageFromOneToThreeNamesTheBlamedStage) {
    QWidget context;
    const QString gain = VerdictStepView::culpritLabel(1, &context);
    EXPECT_FALSE(gain.isEmpty());
    // 1.9 is cut to 1 and names the same stage as 1; rounding would have given 2.
    EXPECT_EQ(VerdictStepView::culpritLabel(1.9, &context), gain) << "cut toward zero";
    EXPECT_NE(VerdictStepView::culpritLabel(2, &context), gain);
    EXPECT_FALSE(VerdictStepView::culpritLabel(3, &context).isEmpty());
    // 0 and 4 lie just outside the range, and 0.5 falls out because it is cut to 0. For 1e300 the
    // range has to be checked before the cast, since converting a double that doesn't fit the
    // integer type is undefined in C++. The string "2" and null are not numbers, so they name no
    // stage even though "2" looks like one.
    for (const nlohmann::json& none : {nlohmann::json(0), nlohmann::json(4), nlohmann::json(-1), nlohmann::json(0.5),
                                       nlohmann::json(1e300), nlohmann::json(-1e300), nlohmann::json("2"),
                                       nlohmann::json()})
        EXPECT_TRUE(VerdictStepView::culpritLabel(none, &context).isEmpty()) << none.dump();
}

TEST(ProposalTextsTest, NumbersCodesAndNotesReadAsTheyShould) {
    // The lambda wraps its argument as chosen.gain_db, giving {"chosen": {"gain_db":
    // {"realizable": -2.5}}}. quantized follows the path in its second argument and then reads
    // "realizable" at the end of it.
    const json gain = [](json v) { return json{{"chosen", {{"gain_db", v}}}}; }(json{{"realizable", -2.5}});
    EXPECT_EQ(quantized(gain, {"chosen", "gain_db"}, "dB"), "-2.50 dB");
    // Gains carry an explicit plus sign when positive, while zero has no sign at all.
    EXPECT_EQ(quantized(json{{"chosen", {{"gain_db", {{"realizable", 1}}}}}}, {"chosen", "gain_db"}, "dB"), "+1.00 dB");
    EXPECT_EQ(quantized(json{{"chosen", {{"gain_db", {{"realizable", 0}}}}}}, {"chosen", "gain_db"}, "dB"), "0.00 dB");
    // A bare number at the end of the path is not accepted in place of an object holding
    // "realizable", so the result is the dash for an unknown value.
    EXPECT_EQ(quantized(json{{"chosen", {{"gain_db", -2.5}}}}, {"chosen", "gain_db"}, "dB"), "\u2014");
    // The unit decides the precision: Hz is rounded to a whole number, so 80.4 becomes 80, while
    // dB and ms keep two decimals. No plus sign appears for these units.
    EXPECT_EQ(quantized(json{{"f", {{"realizable", 80.4}}}}, {"f"}, "Hz"), "80 Hz");
    // 1.125 is exactly representable in binary, so this is a true tie. It must go up to 1.13,
    // where printf-style half-to-even rounding would give 1.12.
    EXPECT_EQ(quantized(json{{"d", {{"realizable", 1.125}}}}, {"d"}, "ms"), "1.13 ms");

    // The switch to kHz looks at the value before rounding: 999.6 is below 1000, so it stays in Hz
    // and then rounds to "1000 Hz". Whole kilohertz drop their decimals, as 2000 does, and other
    // values keep two, as 1500 does.
    const struct {
        double hz;
        const char* text;
    } frequencies[] = {{1500, "1.50 kHz"}, {2000, "2 kHz"}, {999.6, "1000 Hz"}, {80, "80 Hz"}, {2250, "2.25 kHz"}};
    for (const auto& c : frequencies) EXPECT_EQ(hz(c.hz), QString::fromUtf8(c.text)) << c.hz;

    // Both rows fit 344 mm of travel per millisecond: 2 x 344 = 688 and 1.25 x 344 = 430. Without
    // a delay the whole text, distance included, becomes a dash.
    EXPECT_EQ(delayMsAndMillimeters(json{{"delay_ms", {{"realizable", 2}}}}), "2.00 ms (688 mm)");
    EXPECT_EQ(delayMsAndMillimeters(json{{"delay_ms", {{"realizable", 1.25}}}}), "1.25 ms (430 mm)");
    EXPECT_EQ(delayMsAndMillimeters(json::object()), "\u2014");

    // A recognised code is spelled out as family and slope. A code that isn't recognised, such as
    // LR36, comes back unchanged so the reader still sees what was sent, and no code at all gives
    // an empty text.
    EXPECT_EQ(filterLabel(QStringLiteral("BW24")), "Butterworth 24 dB/oct");
    EXPECT_EQ(filterLabel(QStringLiteral("LR48")), "Linkwitz-Riley 48 dB/oct");
    EXPECT_EQ(filterLabel(QStringLiteral("LR36")), "LR36");
    EXPECT_EQ(filterLabel(std::nullopt), "");

    // Rationales already shown as quotes are cut from the start of the notes, one after another.
    // Leading blanks, the no-break space included, don't hide a match, and no space is needed
    // between two rationales. A rationale further inside stays: when the notes begin with other
    // words they come back untouched, with their leading blanks too.
    const QStringList rationales{"First reason.", "Second reason."};
    const struct {
        const char* notes;
        const char* left;
    } notes[] = {
        {"  \u00a0First reason. Then more.  ", "Then more."},
        {"First reason. Second reason. Rest", "Rest"},
        {"  Other notes first. First reason.", "  Other notes first. First reason."},
        {"First reason.Second reason.", ""},
    };
    for (const auto& c : notes)
        EXPECT_EQ(notesWithoutTheWarningAlreadyShown(QString::fromUtf8(c.notes), rationales), QString::fromUtf8(c.left))
            << c.notes;

    // Strings lose their quotes at every depth. Keys come out sorted, because nlohmann::json keeps
    // objects in a sorted map, so the expected text doesn't depend on the order in which they were
    // written.
    EXPECT_EQ(plainText(json{{"a", 1}, {"b", {{"c", json::array({1, "x"})}}}}), "{a: 1, b: {c: [1, x]}}");
}

TEST(ProposalStepViewTest, GainTilesShowTheCutsInTheWarningColourAndTheNotes) {
    Shown shown;
    // Four decisions give three tiles: the entry that is not an object is skipped, while "x9"
    // keeps its tile even though its gain can't be read. Only the first decision has a rationale,
    // so just one quote is expected.
    const json proposal{
        {"decisions",
         json::array({json{{"via_id", "sub"}, {"chosen", {{"gain_db", {{"realizable", -2.5}}}}}, {"rationale_pt", "Sub alto demais."}},
                      json{{"via_id", "mid"}, {"chosen", {{"gain_db", {{"realizable", 1}}}}}},
                      json{{"via_id", "x9"}, {"chosen", {{"gain_db", -1}}}}, "not a map"})},
        {"notes_pt", "Ganhos conferidos."}};
    ProposalStepView::Inputs inputs;
    inputs.interrupt = approvalOf(1, proposal);
    inputs.vias = threeVias();
    // Only a crossover proposal carries the seal of a keep-gains session.
    inputs.gainsKept = true;
    // A reading is supplied as well, so the absent seal below follows from the stage and not from
    // missing data.
    inputs.keptGains = KeptGainsReading{{{"sub", 0.0, {}}}};
    auto* view = shown.place(new ProposalStepView(shown.app.scheduler(), inputs, shown.host));
    const QuorvalenTheme& colors = QuorvalenTheme::of(view);

    EXPECT_EQ(textAt(view, "ai_step_card_title"), "Suggested gains");
    EXPECT_EQ(textsOf(view, "ai_proposal_tile_label"), (QStringList{"Way 1", "Way 2", "x9"}));
    const QList<QLabel*> values = view->findChildren<QLabel*>("ai_proposal_tile_value");
    // Fatal on purpose, since the lines below index the list.
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0]->text(), "-2.50 dB");
    // Only a negative gain takes the warning colour. The boost and the unreadable value both use
    // the success colour, so a dash isn't presented as a cut.
    EXPECT_TRUE(inkIs(values[0], colors.warning));
    EXPECT_EQ(values[1]->text(), "+1.00 dB");
    EXPECT_TRUE(inkIs(values[1], colors.success));
    EXPECT_EQ(values[2]->text(), "\u2014");
    EXPECT_TRUE(inkIs(values[2], colors.success));
    // The service's texts are shown as sent, whatever the language.
    EXPECT_EQ(textsOf(view, "ai_assistant_quote_text"), QStringList{"Sub alto demais."});
    EXPECT_EQ(textAt(view, "ai_proposal_notes"), "Ganhos conferidos.");
    EXPECT_EQ(view->findChild<QWidget*>("ai_kept_gains_seal"), nullptr);
    // The reject button is there because neither "measure again" nor "continue unchanged" has a
    // callback; the timing test shows the opposite case.
    EXPECT_NE(view->findChild<QPushButton*>("ai_proposal_reject"), nullptr);
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_proposal_stage1"));
}

TEST(ProposalStepViewTest, CrossoverCardsInAKeptGainsSessionShowTheSealBarsCutsAndNewNotes) {
    Shown shown({400, 1100});
    // Each crossover point cuts two ways: its frequency is the upper cut of the low way and the
    // lower cut of the high way. The point at 80 Hz therefore appears on both "sub" and "mid". The
    // lowest way has no point beneath it, so its lower cut comes from low_edge_hpf. The last point
    // has neither frequency nor filter, and its high way isn't declared.
    const json proposal{
        {"decisions",
         json::array({json{{"point_index", 0},
                           {"chosen", {{"low_via_id", "sub"}, {"high_via_id", "mid"}, {"fc_hz", {{"realizable", 80}}},
                                       {"filter_kind", "LR24"}}},
                           {"rationale_pt", "Corte do sub em 80 Hz."}},
                      json{{"point_index", 1},
                           {"chosen", {{"low_via_id", "mid"}, {"high_via_id", "tweet"}, {"fc_hz", {{"realizable", 1500}}},
                                       {"filter_kind", "LR36"}}}},
                      json{{"point_index", 2}, {"chosen", {{"low_via_id", "tweet"}, {"high_via_id", "horn"}}}}})},
        {"low_edge_hpf", {{"via_id", "sub"}, {"fc_hz", {{"realizable", 25}}}, {"filter_kind", "LR48"},
                          {"alt_fc_hz", {{"realizable", 25}}}, {"alt_filter_kind", "BW24"}}},
        {"notes_pt", "  Corte do sub em 80 Hz. Confira os tweeters."}};
    ProposalStepView::Inputs inputs;
    inputs.interrupt = approvalOf(2, proposal);
    inputs.vias = threeVias();
    inputs.gainsKept = true;
    inputs.keptGains = KeptGainsReading{{{"sub", 0.0, {}}, {"mid", 4.25, {}}, {"tweet", 24.0, {"VIA_MUITO_FRACA"}}}};
    auto* view = shown.place(new ProposalStepView(shown.app.scheduler(), inputs, shown.host));

    EXPECT_EQ(textAt(view, "ai_step_card_title"), "Suggested crossovers");
    EXPECT_NE(view->findChild<QWidget*>("ai_kept_gains_seal"), nullptr);
    EXPECT_TRUE(view->findChild<QWidget*>("ai_kept_gains_bars")->isVisible());
    auto* sub = view->findChild<QWidget*>("ai_via_filters_sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(textAt(sub, "ai_via_filters_heading"), "WAY 1");
    // The lower cut is listed before the upper one: 25 Hz from low_edge_hpf, then 80 Hz from point
    // 0.
    EXPECT_EQ(textsOf(sub, "ai_filter_hz"), (QStringList{"25 Hz", "80 Hz"}));
    EXPECT_EQ(textsOf(sub, "ai_filter_label"), (QStringList{"Linkwitz-Riley 48 dB/oct", "Linkwitz-Riley 24 dB/oct"}));
    EXPECT_NE(sub->findChild<QLabel*>("ai_filter_protection"), nullptr);
    // The question names the slope of the main filter, 48 from LR48, and the answer takes its
    // filter and frequency from the alt_ fields.
    EXPECT_EQ(textAt(sub, "ai_filter_alternative"), "No 48 dB/oct? Use Butterworth 24 dB/oct · 25 Hz");
    auto* mid = view->findChild<QWidget*>("ai_via_filters_mid");
    EXPECT_EQ(textsOf(mid, "ai_filter_hz"), (QStringList{"80 Hz", "1.50 kHz"}));
    EXPECT_EQ(textsOf(mid, "ai_filter_label")[1], "LR36");
    // A crossover point without a frequency leaves its ways uncut; an undeclared way shows its id.
    auto* horn = view->findChild<QWidget*>("ai_via_filters_horn");
    ASSERT_NE(horn, nullptr);
    EXPECT_EQ(textAt(horn, "ai_via_filters_heading"), "HORN");
    EXPECT_EQ(textsOf(horn, "ai_filter_hz"), (QStringList{"\u2014", "\u2014"}));
    EXPECT_EQ(textsOf(horn, "ai_filter_label"), (QStringList{"no cut", "no cut"}));
    EXPECT_EQ(textsOf(view, "ai_assistant_quote_text"), QStringList{"Corte do sub em 80 Hz."});
    // The rationale of point 0 is already shown as a quote, so it is cut from the start of the
    // notes and only the new sentence remains.
    EXPECT_EQ(textAt(view, "ai_proposal_notes"), "Confira os tweeters.");
    // Taken before the second view is placed, because both would share the same host.
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_proposal_stage2"));

    // The seal without a reading shows no bars; a malformed proposal is shown as it came.
    inputs.keptGains.reset();
    // "decisions" is a string where a list is expected, so no cards can be built and the view
    // falls back to the plain text of the whole proposal.
    inputs.interrupt = approvalOf(2, json{{"decisions", "none"}});
    auto* plain = shown.place(new ProposalStepView(shown.app.scheduler(), inputs, shown.host));
    EXPECT_NE(plain->findChild<QWidget*>("ai_kept_gains_seal"), nullptr);
    EXPECT_EQ(plain->findChild<QWidget*>("ai_kept_gains_bars"), nullptr);
    EXPECT_EQ(textAt(plain, "ai_proposal_plain"), "{decisions: none}");
}

TEST(ProposalStepViewTest, TimingProposalWithBothAlternativesOffersNoRejectAndLaysOutByWidth) {
    Shown shown({400, 1000});
    // "mid" has a delay and a flip, "tweet" only a flip, so the second tile must show a dash for
    // the delay without losing its polarity. The second pair has its own path and an inconclusive
    // polarity, which lead to a different sign and an extra mark.
    const json proposal{
        {"chosen",
         {{"reference_via_id", "sub"},
          {"vias", json::array({json{{"via_id", "mid"}, {"delay_ms", {{"realizable", 1.25}}}, {"inverted", true}},
                                json{{"via_id", "tweet"}, {"inverted", true}}})}}},
        {"pairs", json::array({json{{"low_via_id", "sub"}, {"high_via_id", "mid"}, {"path", "fase"}},
                               json{{"low_via_id", "mid"},
                                    {"high_via_id", "tweet"},
                                    {"path", "sem_delay"},
                                    {"reason_code", "SOOU_MELHOR_SEM"},
                                    {"polarity", "inconclusiva"}}})},
        {"competing_arrival", {{"warned", true}}},
        {"rationale_pt", "Atraso no médio."}};
    QStringList calls;
    ProposalStepView::Inputs inputs;
    inputs.interrupt = approvalOf(3, proposal);
    inputs.vias = threeVias();
    inputs.gainsKept = true;
    inputs.onApprove = [&] { calls << "approve"; };
    // The reject callback is set, yet no reject button is expected: offering an alternative, by
    // giving it a callback, takes the place of reject.
    inputs.onReject = [&] { calls << "reject"; };
    inputs.onMeasureAgain = [&] { calls << "again"; };
    inputs.onContinueUnchanged = [&] { calls << "skip"; };
    auto* view = shown.place(new ProposalStepView(shown.app.scheduler(), inputs, shown.host));

    EXPECT_EQ(textAt(view, "ai_step_card_title"), "Timing & polarity");
    // Only the ending is compared, because the reference line has other words before the way's
    // name.
    EXPECT_TRUE(view->findChild<QWidget*>("ai_proposal_reference")->findChild<QLabel*>()->text().endsWith("Way 1"));
    EXPECT_EQ(textsOf(view, "ai_proposal_tile_value"),
              (QStringList{"1.25 ms (430 mm) · Flip polarity", "\u2014 · Flip polarity"}));
    EXPECT_EQ(view->findChild<QPushButton*>("ai_proposal_reject"), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>("ai_kept_gains_seal"), nullptr);
    auto* approve = view->findChild<QPushButton*>("ai_proposal_approve");
    auto* again = view->findChild<QPushButton*>("ai_proposal_measure_again");
    auto* skip = view->findChild<QPushButton*>("ai_proposal_continue_unchanged");
    ASSERT_TRUE(approve && again && skip);
    // Pair widgets are named after the low and then the high way. The path picks the sign: "fase"
    // gives the aligned one, and "sem_delay" the one for a delay left out on purpose.
    EXPECT_NE(view->findChild<QWidget*>("ai_pair_sub_mid")->findChild<QWidget*>("ai_pair_sign_aligned"), nullptr);
    auto* purposeful = view->findChild<QWidget*>("ai_pair_mid_tweet");
    EXPECT_NE(purposeful->findChild<QWidget*>("ai_pair_sign_offOnPurpose"), nullptr);
    EXPECT_EQ(textAt(purposeful, "ai_pair_text"), "No delay, on purpose");
    EXPECT_NE(purposeful->findChild<QWidget*>("ai_pair_polarity_tie"), nullptr);
    EXPECT_NE(view->findChild<QWidget*>("ai_echo_warning"), nullptr);
    EXPECT_EQ(textsOf(view, "ai_assistant_quote_text"), QStringList{"Atraso no médio."});
    // Below 600 px the main action stands alone above the alternatives.
    EXPECT_FALSE(sameLine(approve, again));
    EXPECT_TRUE(sameLine(again, skip));
    // The caption itself changes with the layout: the narrow one carries a line break so it fits
    // in half a row, and the wide one has none.
    EXPECT_EQ(skip->text(), "Continue\nwithout changes");
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_proposal_stage3"));
    // Both the window and the host are resized, and the layout has to settle before the new
    // positions are read.
    shown.app.window().resize(760, 1000);
    shown.host->resize(760, 1000);
    shown.settle();
    EXPECT_TRUE(sameLine(approve, again));
    EXPECT_GT(approve->width(), again->width());
    EXPECT_EQ(skip->text(), "Continue without changes");

    QTest::mouseClick(approve, Qt::LeftButton);
    QTest::mouseClick(again, Qt::LeftButton);
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{"approve", "again", "skip"}));

    // Only "skip" offered: approve and continue, still no reject.
    inputs.onMeasureAgain = {};
    auto* skipOnly = shown.place(new ProposalStepView(shown.app.scheduler(), inputs, shown.host));
    EXPECT_EQ(skipOnly->findChild<QPushButton*>("ai_proposal_measure_again"), nullptr);
    EXPECT_NE(skipOnly->findChild<QPushButton*>("ai_proposal_continue_unchanged"), nullptr);
    EXPECT_EQ(skipOnly->findChild<QPushButton*>("ai_proposal_reject"), nullptr);
}

TEST(ProposalStepViewTest, OtherStagesShowThePlainProposalAndBusyOrFailedAnswersShowIt) {
    Shown shown;
    QStringList calls;
    ProposalStepView::Inputs inputs;
    // Stage 4 has no card of its own in this view, so the proposal appears as plain text under the
    // title "Final check".
    inputs.interrupt = approvalOf(4, json{{"kind", "final"}, {"values", json::array({1, 2})}});
    inputs.busy = true;
    inputs.onApprove = [&] { calls << "approve"; };
    inputs.onReject = [&] { calls << "reject"; };
    inputs.errorMessage = QStringLiteral("The answer could not be sent.");
    auto* view = shown.place(new ProposalStepView(shown.app.scheduler(), inputs, shown.host));
    EXPECT_EQ(textAt(view, "ai_step_card_title"), "Final check");
    EXPECT_EQ(textAt(view, "ai_proposal_plain"), "{kind: final, values: [1, 2]}");
    EXPECT_NE(view->findChild<QWidget*>("ai_proposal_error"), nullptr);
    auto* approve = view->findChild<QPushButton*>("ai_proposal_approve");
    auto* reject = view->findChild<QPushButton*>("ai_proposal_reject");
    // While busy, the buttons stay visible but disabled, so an answer can't be given twice. The
    // click below confirms that a disabled button doesn't reach its callback.
    EXPECT_FALSE(approve->isEnabled());
    EXPECT_FALSE(reject->isEnabled());
    QTest::mouseClick(approve, Qt::LeftButton);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_proposal_stage4"));

    // With no stage, the view must take the same path as stage 4. Busy is cleared as well, so the
    // reject click now gets through, even though the error message is still set.
    inputs.interrupt.stage.reset();
    inputs.busy = false;
    auto* missing = shown.place(new ProposalStepView(shown.app.scheduler(), inputs, shown.host));
    EXPECT_EQ(textAt(missing, "ai_step_card_title"), "Final check");
    QTest::mouseClick(missing->findChild<QPushButton*>("ai_proposal_reject"), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{"reject"});
}

// The counterpart of approvalOf for VerdictStepView: the JSON goes into report and not proposal,
// and the stage is fixed at 4.
PendingInterrupt verificationOf(json report) {
    PendingInterrupt interrupt;
    interrupt.id = "v1";
    interrupt.kind = PendingInterrupt::kVerification;
    interrupt.stage = 4;
    interrupt.report = std::move(report);
    return interrupt;
}

TEST(VerdictStepViewTest, NotApprovedVerdictOffersFinishRedoAndRejectOnTwoLinesWhenNarrow) {
    Shown shown({632, 900});
    // Both texts are present so that the narrative must win over the diagnosis. The second region
    // has no "passed", a text for its cancellation and no ripple: it counts as not passed and
    // shows a dash for each number. The third entry is not an object and gets no row.
    const json report{{"verdict", "reprovado"},
                      {"narrative_pt", "Cancelamento no cruzamento."},
                      {"diagnosis_pt", "não usado"},
                      {"culprit_stage", 3},
                      {"regions", json::array({json{{"passed", true}, {"f_lo_hz", 80}, {"f_hi_hz", 250},
                                                    {"cancellation_db", 3.5}, {"ripple_db", 1.2}},
                                               json{{"f_lo_hz", 1200}, {"f_hi_hz", 2500}, {"cancellation_db", "x"}},
                                               "skipped"})}};
    QStringList calls;
    VerdictStepView::Inputs inputs;
    inputs.interrupt = verificationOf(report);
    inputs.vias = threeVias();
    inputs.onApprove = [&] { calls << "approve"; };
    inputs.onReject = [&] { calls << "reject"; };
    inputs.onRetry = [&] { calls << "retry"; };
    auto* view = shown.place(new VerdictStepView(shown.app.scheduler(), inputs, shown.host));
    const QuorvalenTheme& colors = QuorvalenTheme::of(view);

    EXPECT_EQ(textAt(view, "ai_step_card_title"), "Final check");
    // The cast is unchecked, so the widget with this name has to remain a TintedBox.
    EXPECT_EQ(static_cast<TintedBox*>(view->findChild<QWidget*>("ai_verdict_title"))->color(), colors.warning);
    EXPECT_EQ(textAt(view, "ai_verdict_narrative"), "Cancelamento no cruzamento.");
    EXPECT_EQ(textsOf(view, "ai_verdict_region_band"), (QStringList{"80\u2013250 Hz", "1200\u20132500 Hz"}));
    EXPECT_EQ(textsOf(view, "ai_verdict_region_numbers"),
              (QStringList{"cancellation 3.5 dB · cabin 1.2 dB", "cancellation \u2014 dB · cabin \u2014 dB"}));
    EXPECT_TRUE(view->findChild<QWidget*>("ai_verdict_region_0")->property("passed").toBool());
    EXPECT_FALSE(view->findChild<QWidget*>("ai_verdict_region_1")->property("passed").toBool());
    // No final report appears, because this is not a keep-gains session.
    EXPECT_EQ(view->findChild<QWidget*>("ai_final_report"), nullptr);

    auto* approve = view->findChild<QPushButton*>("ai_verdict_approve");
    auto* retry = view->findChild<QPushButton*>("ai_verdict_retry");
    auto* reject = view->findChild<QPushButton*>("ai_verdict_reject");
    ASSERT_TRUE(approve && retry && reject);
    EXPECT_EQ(labelOf(approve), "Finish as it is");
    EXPECT_EQ(labelOf(retry), "Redo: delay and polarity");
    // At 632 px the main action stands alone above the other two; at 732 px, further down, all
    // three share one line. A change to the button widths or to the breakpoint has to keep these
    // two sizes on opposite sides.
    EXPECT_FALSE(sameLine(approve, retry));
    EXPECT_TRUE(sameLine(retry, reject));
    EXPECT_EQ(retry->height(), reject->height());
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_verdict_judged"));
    shown.app.window().resize(732, 900);
    shown.host->resize(732, 900);
    shown.settle();
    EXPECT_TRUE(sameLine(approve, retry));
    EXPECT_TRUE(sameLine(retry, reject));
    QTest::mouseClick(approve, Qt::LeftButton);
    QTest::mouseClick(retry, Qt::LeftButton);
    QTest::mouseClick(reject, Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{"approve", "retry", "reject"}));
}

TEST(VerdictStepViewTest, VerdictsAndCulpritsChooseTheActionsAndTheNarrative) {
    Shown shown({400, 900});
    // Retry needs both a verdict other than "aprovado" and a valid culprit: the first row blames
    // stage 2 but is approved, so it has none. A missing verdict counts as not approved. 2.7 is
    // cut to 2 and gives "crossover", while 0, 4 and the string "3" name no stage. In the second
    // row an empty narrative still wins, so the diagnosis is used only when the narrative is
    // absent.
    const struct {
        json report;
        const char* approve;
        const char* retry;  // none when empty
        const char* narrative;
    } cases[] = {
        {json{{"verdict", "aprovado"}, {"culprit_stage", 2}, {"diagnosis_pt", "Bom."}}, "Approve & continue", "", "Bom."},
        {json{{"verdict", "reprovado"}, {"culprit_stage", 2.7}, {"narrative_pt", ""}, {"diagnosis_pt", "x"}},
         "Finish as it is", "Redo: crossover", ""},
        {json{{"verdict", "reprovado"}, {"culprit_stage", 1}}, "Finish as it is", "Redo: gain", ""},
        {json{{"culprit_stage", 0}}, "Finish as it is", "", ""},
        {json{{"culprit_stage", 4}}, "Finish as it is", "", ""},
        {json{{"culprit_stage", "3"}}, "Finish as it is", "", ""},
        {json{{"verdict", "reprovado"}, {"regions", "none"}}, "Finish as it is", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report.dump());
        VerdictStepView::Inputs inputs;
        // No callback is set, so which buttons exist follows from the report alone, unlike in
        // ProposalStepView, where the alternatives depend on their callbacks.
        inputs.interrupt = verificationOf(c.report);
        auto* view = shown.place(new VerdictStepView(shown.app.scheduler(), inputs, shown.host));
        EXPECT_EQ(labelOf(view->findChild<QPushButton*>("ai_verdict_approve")), QString::fromUtf8(c.approve));
        auto* retry = view->findChild<QPushButton*>("ai_verdict_retry");
        EXPECT_EQ(labelOf(retry), QString::fromUtf8(c.retry));
        EXPECT_NE(view->findChild<QPushButton*>("ai_verdict_reject"), nullptr);
        EXPECT_EQ(textAt(view, "ai_verdict_narrative"), QString::fromUtf8(c.narrative));
        // The heading is expected in every case, also where the report has no regions or where
        // "regions" is not a list.
        EXPECT_EQ(textAt(view, "ai_verdict_regions_heading"), "Crossover regions");
        // Deleting the view also takes it out of the layout, so each case is laid out in an empty
        // column.
        delete view;
    }
}

TEST(VerdictStepViewTest, ConclusionSavesTheFinalMeasurementWithTheKeptGainsReport) {
    Shown shown({400, 700});
    QStringList calls;
    VerdictStepView::Inputs inputs;
    // "judges": false turns the step into a conclusion: there is no verdict title, and one finish
    // button replaces the verdict's actions. That button runs onApprove, so finishing is sent as
    // an approval.
    inputs.interrupt = verificationOf(json{{"judges", false}});
    inputs.gainsKept = true;
    inputs.keptGains = KeptGainsReading{{{"sub", 0.0, {}}, {"mid", 3.0, {}}}};
    inputs.vias = threeVias();
    inputs.stagesWritten = {2};
    inputs.errorMessage = QStringLiteral("Could not send.");
    inputs.onApprove = [&] { calls << "finish"; };
    auto* view = shown.place(new VerdictStepView(shown.app.scheduler(), inputs, shown.host));
    EXPECT_NE(view->findChild<QWidget*>("ai_conclusion"), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>("ai_verdict_title"), nullptr);
    EXPECT_EQ(textAt(view, "ai_conclusion_text"), "Final measurement saved.");
    EXPECT_NE(view->findChild<QWidget*>("ai_final_report"), nullptr);
    EXPECT_NE(view->findChild<QWidget*>("ai_conclusion_error"), nullptr);
    QTest::mouseClick(view->findChild<QPushButton*>("ai_conclusion_finish"), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{"finish"});
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_verdict_conclusion"));

    auto* sign = view->findChild<QWidget*>("ai_conclusion_sign");
    // The sign's side follows the view's height but isn't proportional to it: 600 gives 168, 300
    // gives 72, and 200 still gives 64. A visible widget handles resize() at once, so the width
    // can be read without settling. The first pair is spelled out to give the braced list its
    // element type.
    for (const auto& [height, side] : {std::pair{300, 72}, {200, 64}, {600, 168}}) {
        view->resize(400, height);
        EXPECT_EQ(sign->width(), side) << height;
        EXPECT_EQ(VerdictStepView::signSide(height), side);
    }

    // Busy: the finish waits; a judged report in a keep-gains session ends with the report too.
    inputs.busy = true;
    auto* busy = shown.place(new VerdictStepView(shown.app.scheduler(), inputs, shown.host));
    EXPECT_FALSE(busy->findChild<QPushButton*>("ai_conclusion_finish")->isEnabled());
    // A judged report keeps its own actions and only adds the kept-gains report below them. The
    // inputs are still busy, so reject is disabled here too.
    inputs.interrupt = verificationOf(json{{"verdict", "aprovado"}});
    auto* judged = shown.place(new VerdictStepView(shown.app.scheduler(), inputs, shown.host));
    EXPECT_NE(judged->findChild<QWidget*>("ai_final_report"), nullptr);
    EXPECT_FALSE(judged->findChild<QPushButton*>("ai_verdict_reject")->isEnabled());
}

TEST(KeptGainsTest, DistancesBarsAndTheReportFollowTheReading) {
    // The input is how far a way lies below the loudest, so the sign is turned round: 3 reads as
    // minus 3 and -2 as plus 2. Whole values have no decimals and others have one, with ties going
    // away from zero: 4.25 becomes 4.3. Portuguese and Spanish use a decimal comma. The minus is
    // the typographic U+2212, not the hyphen that the proposal tiles use.
    const struct {
        double below;
        const char* locale;
        const char* text;
    } distances[] = {
        {0.0, "en", "0 dB"},       {3.0, "en", "\u22123 dB"},  {4.25, "en", "\u22124.3 dB"},
        {4.25, "pt", "\u22124,3 dB"}, {4.25, "es", "\u22124,3 dB"}, {-2.0, "en", "+2 dB"},
        {-0.55, "pt", "+0,6 dB"},
    };
    for (const auto& c : distances)
        EXPECT_EQ(viaDistanceText(c.below, c.locale), QString::fromUtf8(c.text)) << c.below << c.locale;
    // The four values fit 1 - below / 24, held between 0.04 and 1. 12 dB gives 0.5, 24 dB would
    // give 0 but keeps a sliver of 0.04 so the bar stays visible, and -3 would give 1.125 and is
    // capped at 1.
    EXPECT_DOUBLE_EQ(KeptGainsBars::fillFraction(0), 1.0);
    EXPECT_DOUBLE_EQ(KeptGainsBars::fillFraction(12), 0.5);
    EXPECT_DOUBLE_EQ(KeptGainsBars::fillFraction(24), 0.04);
    EXPECT_DOUBLE_EQ(KeptGainsBars::fillFraction(-3), 1.0);

    Shown shown({400, 600}, AppLocale::brazilianPortuguese());
    // The reading is out of order, names "mid" twice and includes the undeclared "x9", so the
    // order of the bars, the duplicate and the unknown id are all tested at once.
    const KeptGainsReading reading{{{"mid", 4.25, {}},
                                    {"sub", 0.0, {}},
                                    {"mid", 9.0, {"VIA_MUITO_FRACA"}},
                                    {"x9", 2.0, {"VIA_MUITO_FRACA"}},
                                    {"tweet", 24.0, {"VIA_MUITO_FRACA"}}}};
    QWidget* report = keptGainsReport(reading, threeVias(), {2, 3}, shown.host);
    shown.column->addWidget(report);
    shown.column->addStretch(1);
    shown.settle();
    const QList<KeptGainVia> drawn = KeptGainsBars::drawnVias(reading, threeVias());
    // Bars follow the order of the declared ways, not of the reading, and "x9" gets none. For the
    // repeated "mid" the first entry wins, so its distance is 4.25 and not 9.
    ASSERT_EQ(drawn.size(), 3);
    EXPECT_EQ(drawn[0].viaId, "sub");
    EXPECT_EQ(drawn[1].belowLoudestDb, 4.25);
    EXPECT_EQ(textAt(report, "ai_kept_gains_distance_mid"), "\u22124,3 dB");
    auto* tweet = report->findChild<ViaBarTrack*>("ai_kept_gains_track_tweet");
    EXPECT_DOUBLE_EQ(tweet->fraction(), 0.04);
    EXPECT_EQ(tweet->fillColor(), QuorvalenTheme::of(report).danger);
    EXPECT_EQ(report->findChild<QWidget*>("ai_kept_gains_track_x9"), nullptr);
    // Every flagged entry of a declared way gets its row, in the reading's order.
    QStringList weak;
    for (QWidget* row : report->findChildren<QWidget*>(QRegularExpression("^ai_too_weak_"))) weak << row->objectName();
    // "mid" is listed although its bar comes from the unflagged first entry: the warnings look at
    // every entry, the bars at one per way. "x9" is flagged too but isn't declared, so it has no
    // row.
    EXPECT_EQ(weak, (QStringList{"ai_too_weak_mid", "ai_too_weak_tweet"}));
    // Stage 2 marks the cuts as done, and stage 3 marks both delay and polarity, so the two stages
    // passed above complete all three rows.
    for (const char* key : {"ai_stage_row_cuts", "ai_stage_row_delay", "ai_stage_row_polarity"})
        EXPECT_TRUE(report->findChild<QWidget*>(key)->property("done").toBool()) << key;
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_kept_gains_report"));

    // Only the crossover written; entries of no declared way draw nothing.
    QWidget* partial = keptGainsReport(KeptGainsReading{{{"x9", 1.0, {"VIA_MUITO_FRACA"}}}}, threeVias(), {2}, shown.host);
    EXPECT_TRUE(partial->findChild<QWidget*>("ai_stage_row_cuts")->property("done").toBool());
    EXPECT_FALSE(partial->findChild<QWidget*>("ai_stage_row_delay")->property("done").toBool());
    EXPECT_FALSE(partial->findChild<QWidget*>("ai_stage_row_polarity")->property("done").toBool());
    // This report was never added to the column or shown, so isVisible() would be false whatever
    // the view decided. isVisibleTo asks whether the bars would appear if the report itself were
    // shown.
    EXPECT_FALSE(partial->findChild<QWidget*>("ai_kept_gains_bars")->isVisibleTo(partial));
    EXPECT_TRUE(partial->findChildren<QWidget*>(QRegularExpression("^ai_too_weak_")).isEmpty());
    delete partial;
}

TEST(RefusalViewsTest, RefusalsLabelTheBlamedWaysAndCallBack) {
    Shown shown;
    QStringList calls;
    PendingInterrupt refusal;
    refusal.id = "r1";
    refusal.kind = PendingInterrupt::kRefusal;
    refusal.refusal = json{{"rationale_pt", "Ruído demais."}, {"what_to_fix_pt", "Feche as janelas."},
                           {"culprit_via_ids", json::array({"mid", "x9"})}};
    // The fields are filled by position: measure again comes before retry culprits. The two
    // callbacks look alike, so it is the order of the recorded clicks below that proves each
    // button runs its own.
    RefusalStepView::Inputs inputs{refusal, [&] { calls << "again"; }, [&] { calls << "culprits"; },
                                   refusal.culpritViaIds(), threeVias()};
    auto* view = shown.place(new RefusalStepView(inputs, shown.host));
    EXPECT_EQ(textAt(view, "ai_refusal_title"), "That measurement didn't come out right");
    EXPECT_EQ(textAt(view, "ai_refusal_rationale"), "Ruído demais.");
    EXPECT_EQ(textAt(view, "ai_refusal_what_to_fix"), "Feche as janelas.");
    auto* retry = view->findChild<QPushButton*>("ai_refusal_retry_culprits");
    ASSERT_NE(retry, nullptr);
    // The declared way is named by its position and the undeclared one by its id, in the order in
    // which the refusal lists them.
    EXPECT_EQ(labelOf(retry), "Re-measure only: Way 2, x9");
    QTest::mouseClick(retry, Qt::LeftButton);
    QTest::mouseClick(view->findChild<QPushButton*>("ai_refusal_measure_again"), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{"culprits", "again"}));
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_refusal"));
    delete view;

    // Without culprits or texts: empty texts and only "Measure again".
    refusal.refusal = json::object();
    // Both the culprit list and its callback are empty here, so the retry button has nothing to
    // name and is left out.
    auto* bare = shown.place(new RefusalStepView({refusal, [&] { calls << "again"; }, {}, {}, threeVias()}, shown.host));
    EXPECT_EQ(textAt(bare, "ai_refusal_rationale"), "");
    EXPECT_EQ(bare->findChild<QPushButton*>("ai_refusal_retry_culprits"), nullptr);
    EXPECT_EQ(bare->findChild<QPushButton*>("ai_refusal_measure_again")->minimumHeight(), 52);
    delete bare;

    auto* weak = shown.place(new WeakViaRefusalView(
        {QStringList{"sub"}, threeVias(), [&] { calls << "weak again"; }, [&] { calls << "end"; }}, shown.host));
    auto* title = weak->findChild<QLabel*>("ai_weak_via_title");
    EXPECT_EQ(title->text(), "No signal: Way 1");
    EXPECT_TRUE(inkIs(title, QuorvalenTheme::of(weak).danger));
    QTest::mouseClick(weak->findChild<QPushButton*>("ai_weak_via_measure_again"), Qt::LeftButton);
    QTest::mouseClick(weak->findChild<QPushButton*>("ai_weak_via_end"), Qt::LeftButton);
    // The first two entries come from the clicks on the first refusal; the bare view was never
    // clicked, so the new ones start at index 2.
    EXPECT_EQ(calls.mid(2), (QStringList{"weak again", "end"}));
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_refusal_weak_via"));
    delete weak;
    // With no way to name, the title falls back to the general wording of RefusalStepView.
    auto* anonymous = shown.place(new WeakViaRefusalView({{}, threeVias(), {}, {}}, shown.host));
    EXPECT_EQ(textAt(anonymous, "ai_weak_via_title"), "That measurement didn't come out right");
}

}  // namespace
}  // namespace quorvalen
