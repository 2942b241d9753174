/*
 * Checks the nesting bound of the JSON parser from both sides, and that the non-throwing variant
 * answers the same refused text with a discarded value.
 */
#include <gtest/gtest.h>

#include "core/json/bounded_json.h"

using namespace quorvalen;

TEST(BoundedJson, AcceptsSixtyFourLevelsAndRefusesDeeper) {
    const auto nested = [](int depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    EXPECT_NO_THROW(parseJson(nested(kMaxJsonDepth, '[', ']')));
    EXPECT_THROW(parseJson(nested(kMaxJsonDepth + 1, '[', ']')), JsonTooDeepError);
    EXPECT_THROW(parseJson(nested(10000, '[', ']')), JsonTooDeepError);
    std::string objects;
    // Each round opens one object as the value of the previous key, so the text is kMaxJsonDepth +
    // 1 levels deep around the 1.
    for (int i = 0; i < kMaxJsonDepth + 1; ++i) objects += "{\"k\":";
    objects += "1" + std::string(kMaxJsonDepth + 1, '}');
    EXPECT_THROW(parseJson(objects), JsonTooDeepError);
    EXPECT_TRUE(parseJsonOrDiscarded(objects).is_discarded());

    // Brackets inside strings are no nesting; malformed text is a parse error as before.
    EXPECT_EQ(parseJson("[\"" + std::string(10000, '[') + "\"]")[0].get<std::string>().size(), 10000u);
    EXPECT_THROW(parseJson("{\"a\":"), nlohmann::json::parse_error);
    EXPECT_TRUE(parseJsonOrDiscarded("{\"a\":").is_discarded());
    // ordered_json keeps insertion order; the default json type sorts its keys and would give "a".
    EXPECT_EQ(parseJsonOrDiscarded<nlohmann::ordered_json>("{\"b\":1,\"a\":2}").begin().key(), "b");
}
