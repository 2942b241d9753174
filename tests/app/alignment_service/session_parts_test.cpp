// The session's proposal parts through the contract: the time-alignment alternatives, the kept-gains
// reading, a malformed polarity probe refused, and the final inversion check from the verification's
// request to the confirmation that ends the session; read back through the app's models.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <numbers>

#include "alignment_sessions.h"
#include "screens/ai_alignment/models/alignment_session_view.h"

namespace quorvalen::alignment_service {
namespace {

using nlohmann::json;

// The sum with one way's contribution turned over: S - 2 H.
json withWayInverted(json snapshot, const json& way) {
    // Works point by point with one index for both curves, so the sum and the way must share the
    // same frequency grid. `snapshot` is a copy, and the caller's measurement stays unchanged.
    for (std::size_t i = 0; i < snapshot["magnitudeDb"].size(); ++i) {
        // Turns decibels and degrees into a complex amplitude: 20 dB at 0 degrees is 10, and 0 dB
        // at 180 degrees is -1.
        const auto complexOf = [&](const json& s) {
            return std::polar(std::pow(10.0, s["magnitudeDb"][i].get<double>() / 20.0),
                              s["phaseDeg"][i].get<double>() * std::numbers::pi / 180.0);
        };
        // If S is H plus the rest, turning H over gives the rest minus H, which is S - 2H. With H
        // = 1 and a rest of 1, S = 2 becomes 0: two ways that added up now cancel. The value is
        // computed before the two writes below, because they overwrite what it is read from.
        const std::complex<double> value = complexOf(snapshot) - 2.0 * complexOf(way);
        // The floor keeps a full cancellation at -180 dB. The logarithm of zero would be minus
        // infinity, which JSON can't hold as a number.
        snapshot["magnitudeDb"][i] = 20.0 * std::log10(std::max(std::abs(value), 1e-9));
        snapshot["phaseDeg"][i] = std::arg(value) * 180.0 / std::numbers::pi;
    }
    return snapshot;
}

// Drives a three-way session from state to state with an already accepted token, as the token
// errors are not the subject here. The helpers pass on the session's path and the last view; each
// answer needs the view that holds the question being answered.
class SessionParts : public ::testing::Test {
protected:
    ServiceReply call(const QByteArray& method, const QByteArray& path, const json& body = json()) {
        return sessions.handle({method, path, {}, "Bearer checked", body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump())},
                               TokenVerdict::accepted);
    }
    QByteArray created(bool keepsGains = false) {
        json creation = {{"vias",
                          {{{"id", "grave"}, {"role", "grave"}}, {{"id", "medio"}, {"role", "medio"}}, {{"id", "agudo"}, {"role", "tweeter"}}}},
                         {"targetCurve", {{"type", "flat"}}}};
        // The key is sent only to turn the gains off; otherwise it is left out and the service's
        // default applies.
        if (keepsGains) creation["adjustOutputGains"] = false;
        const ServiceReply reply = call("POST", "/v1/sessions", creation);
        EXPECT_EQ(reply.status, 201);
        return "/v1/sessions/" + QByteArray::fromStdString(reply.body->value("sessionId", ""));
    }
    // Does not go through `call`, because the purpose travels in the request's separate query
    // field.
    json payload(const QByteArray& path, const char* purpose) {
        const ServiceReply reply =
            sessions.handle({"GET", path + "/demo-payload", QByteArray("purpose=") + purpose, "Bearer checked", {}},
                            TokenVerdict::accepted);
        EXPECT_EQ(reply.status, 200);
        return reply.body.value_or(json());
    }
    AlignmentSessionView submit(const QByteArray& path, const json& round) {
        const ServiceReply reply = call("POST", path + "/measurements", round);
        EXPECT_EQ(reply.status, 200) << reply.body.value_or(json()).dump();
        return AlignmentSessionView::fromJson(reply.body.value_or(json::object()));
    }
    // Answers the question pending in `view`. `action` names the alternative chosen along with a
    // rejection, and `status` is the expected HTTP status. If nothing is pending, an empty
    // interrupt id is sent.
    AlignmentSessionView answer(const QByteArray& path, const AlignmentSessionView& view, bool approve,
                                const char* action = nullptr, int status = 200) {
        json body = {{"decision", approve ? "approve" : "reject"},
                     {"interruptId", view.pendingInterrupt ? view.pendingInterrupt->id.toStdString() : ""}};
        if (action) body["action"] = action;
        const ServiceReply reply = call("POST", path + "/resume", body);
        EXPECT_EQ(reply.status, status) << reply.body.value_or(json()).dump();
        return AlignmentSessionView::fromJson(reply.body.value_or(json::object()));
    }
    // From the first round to the time-alignment approval, with the demo's measurements.
    AlignmentSessionView toTheAlignment(const QByteArray& path) {
        // The first round opens stage 1, the two approvals pass stages 1 and 2, and the second
        // round then brings the stage 3 proposal.
        AlignmentSessionView view = submit(path, payload(path, "set_a"));
        view = answer(path, view, true);
        view = answer(path, view, true);
        return submit(path, payload(path, "set_b"));
    }
    // A new session up to its verification round: the demo's measurements of that round.
    json verificationRound(QByteArray& path) {
        // `path` is an output: the caller needs it to submit the returned round after changing it.
        path = created();
        answer(path, toTheAlignment(path), true);
        return payload(path, "set_c");
    }

    // Must stay above `sessions`, which is built from this folder's path and has to be destroyed
    // before the folder is.
    QTemporaryDir folder;
    AlignmentSessions sessions{folder.path()};
};

TEST_F(SessionParts, TheTimeAlignmentOffersToMeasureAgainOrGoOnWithoutIt) {
    const QByteArray path = created();
    AlignmentSessionView view = toTheAlignment(path);
    EXPECT_TRUE(view.acceptsStage3Alternatives && view.acceptsSetBPolarityProbe && view.acceptsDelayReadings);
    ASSERT_TRUE(view.pendingInterrupt);
    EXPECT_EQ(view.pendingInterrupt->stage, 3);
    EXPECT_EQ(view.offeredAlternatives(), (QList<AlignmentAlternative>{AlignmentAlternative::remeasure, AlignmentAlternative::skip}));
    // Three ways meet at two crossovers, so there are two neighbouring pairs to report on.
    EXPECT_EQ(readPairSignals(*view.pendingInterrupt->proposal).size(), 2) << "the proposal tells each pair";

    // A rejection with "remeasure" takes the session back to asking for "set_b". The same round is
    // then submitted again, so that the other alternative can be tried on a new proposal.
    view = answer(path, view, false, "remeasure");
    ASSERT_TRUE(view.pendingInterrupt);
    EXPECT_EQ(view.pendingInterrupt->purpose, "set_b");
    EXPECT_TRUE(view.hasNoAlignmentResult());
    view = submit(path, payload(path, "set_b"));
    view = answer(path, view, false, "skip");
    ASSERT_TRUE(view.pendingInterrupt);
    EXPECT_EQ(view.pendingInterrupt->purpose, "set_c");
    EXPECT_TRUE(view.hasNoAlignmentResult()) << "skipped: no alignment reaches the processor";
}

// The sweep engine measures only the whole system in the verification round.
TEST_F(SessionParts, AVerificationRoundOfTheSumAloneIsJudged) {
    const QByteArray path = created();
    AlignmentSessionView view = toTheAlignment(path);
    view = answer(path, view, true);
    json round = payload(path, "set_c");
    // Copied out first, because the next line replaces the array it sits in. Index 3 is the whole
    // system; 0 to 2 are the single ways.
    const json sum = round["export"]["snapshots"][3];
    round["export"]["snapshots"] = json::array({sum});
    // The payload's mapping refers to four snapshots. With only one left, it has to be rewritten
    // so that index 0 is the sum.
    round["mapping"] = json::array({{{"snapshotIndex", 0}, {"viaId", "sum"}, {"state", "summed"}}});
    view = submit(path, round);
    ASSERT_TRUE(view.pendingInterrupt);
    EXPECT_EQ(view.pendingInterrupt->kind, "verification");
    EXPECT_EQ(view.pendingInterrupt->report->value("verdict", ""), "aprovado");
    round["mapping"] = json::array();
    EXPECT_EQ(call("POST", path + "/measurements", round).status, 409) << "answered once; the next round is not due";
}

// With the interface engine the verification round proves by inversion: the sum as wired and with every
// second way inverted. The first take is judged; a second take that sums better asks for its inversion.
TEST_F(SessionParts, AVerificationRoundThatProvesByInversionJudgesTheWiredTake) {
    // `asked` lists the ways whose inversion the verification should request; nullopt stands for
    // none and is compared as an empty list.
    struct Case {
        const char* what;
        bool wiredInverted;
        std::optional<QStringList> asked;
    };
    const std::vector<Case> cases{{"the wired take sums well", false, std::nullopt},
                                  {"the wired take cancels where the inverted one does not", true, QStringList{"medio"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray path;
        json round = verificationRound(path);
        const json good = round["export"]["snapshots"][3];
        // Snapshot 1 is "medio" measured alone, so this is the system's sum with only the mid
        // turned over.
        const json bad = withWayInverted(good, round["export"]["snapshots"][1]);
        // Position 0 is the system as wired and position 1 the take with "medio" inverted,
        // matching the probe's indices below. Swapping the two curves makes the wired take the bad
        // one, and the verdict must follow it even though a good take is present.
        round["export"]["snapshots"] = json::array({c.wiredInverted ? bad : good, c.wiredInverted ? good : bad});
        round["mapping"] = json::array();
        round["polarityProbe"] = {{"referenceSnapshotIndex", 0}, {"flippedSnapshotIndex", 1}, {"flippedViaIds", {"medio"}}};
        const AlignmentSessionView view = submit(path, round);
        ASSERT_TRUE(view.pendingInterrupt);
        EXPECT_EQ(view.pendingInterrupt->kind, "verification");
        EXPECT_EQ(view.pendingInterrupt->report->value("verdict", ""), c.wiredInverted ? "reprovado" : "aprovado");
        EXPECT_EQ(view.pendingInterrupt->inversionViaIds(), c.asked.value_or(QStringList{}));
    }
}

TEST_F(SessionParts, ASessionThatKeepsTheGainsReadsThemInsteadOfProposingThem) {
    const QByteArray path = created(true);
    // With the gains kept, the first round leads straight to stage 2; stage 1 has nothing to
    // approve.
    const AlignmentSessionView view = submit(path, payload(path, "set_a"));
    EXPECT_EQ(view.adjustOutputGains, false);
    ASSERT_TRUE(view.pendingInterrupt);
    EXPECT_EQ(view.pendingInterrupt->stage, 2) << "no gains to approve";
    const std::optional<KeptGainsReading> reading = view.keptGainsReading();
    ASSERT_TRUE(reading);
    ASSERT_EQ(reading->vias.size(), 3);
    // The demo's ways: -4, +3 and +6 dB against the target, the tweeter the loudest.
    EXPECT_NEAR(reading->vias[0].belowLoudestDb, 10.0, 1.0);
    // Each figure is the distance to the loudest way, at +6 dB: 6 - (-4) = 10 for the first and 6
    // - 3 = 3 for this one. The loudest compared with itself is exactly 0, so the next line needs
    // no tolerance.
    EXPECT_NEAR(reading->vias[1].belowLoudestDb, 3.0, 1.0);
    EXPECT_EQ(reading->vias[2].belowLoudestDb, 0.0);
    EXPECT_FALSE(view.approvedStageProposals().contains(1)) << "a reading is no gain proposal";
}

TEST_F(SessionParts, AMalformedPolarityProbeIsRefusedAndTheSessionStays) {
    const QByteArray path = created();
    AlignmentSessionView view = submit(path, payload(path, "set_a"));
    // The two approvals bring the session to wait for "set_b". Without them the round would be
    // refused for its purpose, before the probe mattered.
    view = answer(path, view, true);
    view = answer(path, view, true);
    const json before = *call("GET", path).body;
    json round = payload(path, "set_b");
    // Used as an index, the count is the first one out of range: with three snapshots 0 to 2
    // exist, and 3 must be refused.
    const std::size_t count = round["export"]["snapshots"].size();
    struct Case {
        const char* what;
        json probe;
    };
    const std::vector<Case> cases{
        {"a take out of the snapshots",
         {{"referenceSnapshotIndex", 0}, {"flippedSnapshotIndex", count}, {"flippedViaIds", {"medio"}}}},
        {"a way the session does not have", {{"referenceSnapshotIndex", 0}, {"flippedSnapshotIndex", 1}, {"flippedViaIds", {"sub"}}}},
        {"no inverted ways", {{"referenceSnapshotIndex", 0}, {"flippedSnapshotIndex", 1}, {"flippedViaIds", json::array()}}},
        {"not an object", "probe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy of a valid round, so the probe is the only thing that
        // can cause the refusal.
        json bad = round;
        bad["polarityProbe"] = c.probe;
        const ServiceReply reply = call("POST", path + "/measurements", bad);
        EXPECT_EQ(reply.status, 422);
        EXPECT_EQ((*reply.body)["errors"][0]["code"], "SONDA_INVALIDA");
    }
    EXPECT_EQ(*call("GET", path).body, before);
}

// Spoils the verification's sum by inverting the mid, expects the service to ask for that
// inversion, and then answers with a new measurement. A better sum confirms the inversion, an
// unchanged one ends the session unconfirmed, and a confirmation for another way is refused with
// the session left as it was.
TEST_F(SessionParts, AVerificationAsksForAnInversionAndOnlyABetterSumConfirmsIt) {
    struct Case {
        const char* what;
        std::vector<std::string> inverted;
        bool betterSum;
        int status;
        // Empty for the refused case, where the session does not end and there is no result to
        // compare.
        std::optional<bool> confirmed;
    };
    const std::vector<Case> cases{
        {"the asked way, a sum that mends", {"medio"}, true, 200, true},
        {"the asked way, the same sum", {"medio"}, false, 200, false},
        {"another way than asked", {"grave"}, true, 422, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray path;
        json round = verificationRound(path);
        // A reference into `round`, so the spoiled sum written below is part of what gets
        // submitted.
        json& snapshots = round["export"]["snapshots"];
        // A copy and not a reference, since the next line overwrites this element and the good sum
        // is needed later as the mended measurement.
        const json good = snapshots[3];
        snapshots[3] = withWayInverted(good, snapshots[1]);
        const AlignmentSessionView view = submit(path, round);
        ASSERT_TRUE(view.pendingInterrupt);
        EXPECT_EQ(view.pendingInterrupt->kind, "verification");
        EXPECT_EQ(view.pendingInterrupt->inversionViaIds(), QStringList{"medio"});

        // By now snapshots[3] holds the spoiled sum, so the case without a better sum sends back
        // the very curve that was judged.
        json confirmation = {{"invertedViaIds", c.inverted}, {"snapshot", c.betterSum ? good : snapshots[3]}};
        const json before = *call("GET", path).body;
        const ServiceReply reply =
            call("POST", path + "/resume",
                 {{"decision", "approve"}, {"interruptId", view.pendingInterrupt->id.toStdString()}, {"confirmation", confirmation}});
        EXPECT_EQ(reply.status, c.status) << reply.body.value_or(json()).dump();
        if (c.status != 200) {
            EXPECT_EQ((*reply.body)["errors"][0]["code"], "CONFIRMACAO_INVALIDA");
            EXPECT_EQ(*call("GET", path).body, before);
            continue;
        }
        const AlignmentSessionView ended = AlignmentSessionView::fromJson(*reply.body);
        EXPECT_TRUE(ended.isCompleted());
        EXPECT_EQ(ended.inversionConfirmed(), c.confirmed);
        // Dereferencing `confirmed` is allowed here because the case that leaves it empty has
        // already gone on to the next turn of the loop.
        EXPECT_EQ(ended.confirmedInversionViaIds(), *c.confirmed ? QStringList{"medio"} : QStringList{});
    }
}

}  // namespace
}  // namespace quorvalen::alignment_service
