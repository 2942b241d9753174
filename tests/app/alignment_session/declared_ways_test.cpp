/*
 * Checks the JSON forms of a declared way and of the requests that create and resume a session.
 * Written forms are compared as dumped text, so key order and left-out keys count as much as the
 * values. Reading is checked for its tolerance: missing parts get defaults, numbers are brought
 * into the int range, and some wrong types raise ModelTypeError.
 */
#include <gtest/gtest.h>

#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/alignment_session_requests.h"
#include "screens/ai_alignment/models/model_read_error.h"

namespace quorvalen {
namespace {

using nlohmann::json;

TEST(AiViaConfigTest, StoredFormKeepsItsKeyOrder) {
    // A way without transducer or channels writes neither key, not null or an empty list.
    EXPECT_EQ((AiViaConfig{"sub", "sub", {}, {}}).toJson().dump(), R"({"id":"sub","role":"sub"})");
    EXPECT_EQ((AiViaConfig{"m", "medio", ViaTransducer{"cone-6-seca", 2}, {2, 3}}).toJson().dump(),
              R"({"id":"m","role":"medio","transducer":{"classId":"cone-6-seca","quantity":2},"channels":[2,3]})");
}

TEST(AiViaConfigTest, ReadingTheStoredForm) {
    struct Case {
        const char* stored;
        // When true, reading must throw and the expected way is not looked at.
        bool fails;
        AiViaConfig via;
    };
    // A missing quantity becomes 1 and a missing text becomes empty. Inside a channel list the
    // string "2" is skipped and 1.0 counts as 1, but a string in place of the whole list, or as
    // the quantity, throws. In the clamping rows 4294967296 must give 2147483647, where a plain
    // 32-bit wrap would give 0, and 2.9 is cut to 2. The lowest int is written as a subtraction
    // because 2147483648 does not fit an int literal.
    const std::vector<Case> cases = {
        {R"({"id": "sub", "role": "sub", "channels": [0, 1.0, "2"]})", false, {"sub", "sub", {}, {0, 1}}},
        {R"({"id": "sub", "transducer": {"classId": "cone-15-seca"}})", false,
         {"sub", "", ViaTransducer{"cone-15-seca", 1}, {}}},
        {R"({"transducer": {"quantity": 3.0}, "extra": 1})", false, {"", "", ViaTransducer{"", 3}, {}}},
        {R"({"transducer": "cone", "channels": null})", false, {"", "", {}, {}}},
        // Stored quantities beyond the int range are clamped to it.
        {R"({"transducer": {"quantity": 1e12}})", false, {"", "", ViaTransducer{"", 2147483647}, {}}},
        {R"({"transducer": {"quantity": 99999999999}})", false, {"", "", ViaTransducer{"", 2147483647}, {}}},
        {R"({"transducer": {"quantity": 18446744073709551615}})", false, {"", "", ViaTransducer{"", 2147483647}, {}}},
        {R"({"transducer": {"quantity": -5e20}})", false, {"", "", ViaTransducer{"", -2147483647 - 1}, {}}},
        // So are channels, whole or not.
        {R"({"channels": [1e12, -1e12, 4294967296, 18446744073709551615, 2.9]})", false,
         {"", "", {}, {2147483647, -2147483647 - 1, 2147483647, 2147483647, 2}}},
        {R"({"channels": "0"})", true, {}},
        {R"({"transducer": {"quantity": "2"}})", true, {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.stored);
        if (item.fails) {
            EXPECT_THROW(AiViaConfig::fromJson(json::parse(item.stored)), ModelTypeError);
            continue;
        }
        const AiViaConfig via = AiViaConfig::fromJson(json::parse(item.stored));
        EXPECT_EQ(via, item.via) << via.toJson().dump();
        // Goes through text and back, so defaults and clamped values must survive being stored
        // again.
        EXPECT_EQ(AiViaConfig::fromJson(json::parse(via.toJson().dump())), via) << "the stored form reads back";
    }
}

TEST(AiViaConfigTest, CopyKeepsTheIdAndWhatIsNotGiven) {
    const AiViaConfig via{"grave", "grave", ViaTransducer{"cone-12-seca", 1}, {1}};
    // The arguments are role, transducer and channels; nullopt keeps the present value. The id
    // cannot be passed.
    const AiViaConfig copy = via.copyWith(std::nullopt, std::nullopt, QList<int>{4, 5});
    EXPECT_EQ(copy.id, "grave");
    EXPECT_EQ(copy.transducer, via.transducer);
    EXPECT_EQ(copy.channels, (QList<int>{4, 5}));
    EXPECT_EQ(via.copyWith(QString("medio")).role, "medio");
}

TEST(SessionRequestsTest, CreationBodies) {
    struct Case {
        const char* name;
        SessionCreation creation;
        const char* body;
    };
    // The way has a channel, yet neither expected body mentions channels: creation requests leave
    // them out.
    const QList<AiViaConfig> vias{{"sub", "sub", {}, {0}}};
    // The first case shows what is implied by absence: the interface engine, no context and
    // adjusted gains write no keys. In the second, 4.5 becomes boostDb, -1.0 becomes trebleDb, and
    // keeping the gains is written as adjustOutputGains false.
    const std::vector<Case> cases = {
        {"interface, no context, adjust", {vias, "flat", std::nullopt, std::nullopt, AlignmentEngineKind::interface,
                                           std::nullopt, OutputGainMode::adjust},
         R"({"vias":[{"id":"sub","role":"sub"}],"profileId":"generic-default","targetCurve":{"type":"flat"}})"},
        {"everything", {vias, "bass_shelf", 4.5, -1.0, AlignmentEngineKind::sweep,
                        nlohmann::ordered_json{{"appVersion", "1+2"}}, OutputGainMode::keep},
         R"({"vias":[{"id":"sub","role":"sub"}],"profileId":"generic-default",)"
         R"("targetCurve":{"type":"bass_shelf","boostDb":4.5,"trebleDb":-1.0},"engine":"sweep",)"
         R"("context":{"appVersion":"1+2"},"adjustOutputGains":false})"},
    };
    for (const Case& item : cases) EXPECT_EQ(item.creation.toJson().dump(), item.body) << item.name;
}

TEST(SessionRequestsTest, ResumeBodies) {
    // Notes are written even when empty, while action and confirmation appear only when given.
    EXPECT_EQ((SessionResume{false, "i-1", QString("skip"), std::nullopt}).toJson().dump(),
              R"({"decision":"reject","action":"skip","interruptId":"i-1","notes":""})");
    EXPECT_EQ((SessionResume{true, "i-2", std::nullopt, json{{"confirmed", true}}}).toJson().dump(),
              R"({"decision":"approve","interruptId":"i-2","notes":"","confirmation":{"confirmed":true}})");
}

}  // namespace
}  // namespace quorvalen
