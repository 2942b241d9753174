/*
 * Checks the value types for devices and channel routings: equality, text forms, and the JSON in
 * which routings are stored. Reading a routing is lenient about unknown or null enum values but
 * throws on a wrong JSON type.
 */
#include <gtest/gtest.h>

#include "models/audio_device.h"
#include "models/channel_routing.h"

using namespace quorvalen;
using nlohmann::json;

TEST(AudioDevice, EqualityCoversTheDefaultFlagAndTextFormNamesAllFields) {
    const AudioDevice a{"id1", "Mic", true, false};
    // The copy differs in the default flag alone, so this fails if equality leaves that flag out.
    EXPECT_NE(a, a.copyWith(true));
    EXPECT_EQ(a, a.copyWith(true).copyWith(false));
    EXPECT_EQ(a.toString(), "AudioDevice(id: id1, name: Mic, isInput: true, isDefault: false)");
}

TEST(ChannelRouting, ReadsStoredRoutings) {
    struct Case {
        const char* stored;
        ChannelSourceType type;
        std::optional<QString> deviceId;
        std::optional<ChannelSide> side;
    };
    // An unknown or null source type reads as inputDevice. An unknown side such as "middle" reads
    // as left, but a missing or null side stays unset.
    const Case cases[] = {
        {R"({"sourceType":"nonsense","deviceId":"dev"})", ChannelSourceType::inputDevice, QString("dev"), std::nullopt},
        {R"({"sourceType":"outputBridge","deviceId":null,"channelSide":"right"})", ChannelSourceType::outputBridge,
         std::nullopt, ChannelSide::right},
        {R"({"deviceId":"d","channelSide":"middle"})", ChannelSourceType::inputDevice, QString("d"), ChannelSide::left},
        {R"({"sourceType":null,"channelSide":null})", ChannelSourceType::inputDevice, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto routing = ChannelRouting::fromMap(json::parse(c.stored));
        EXPECT_EQ(routing.sourceType, c.type) << c.stored;
        EXPECT_EQ(routing.deviceId, c.deviceId) << c.stored;
        EXPECT_EQ(routing.channelSide, c.side) << c.stored;
    }
}

TEST(ChannelRouting, NumericDeviceIdOrANonObjectFailsToRead) {
    // Two kinds of exception: a number is not converted to a text id and raises the JSON library's
    // type error, while an array in place of the object raises invalid_argument.
    EXPECT_THROW(ChannelRouting::fromMap(json::parse(R"({"deviceId":5})")), json::type_error);
    EXPECT_THROW(ChannelRouting::fromMap(json::parse("[]")), std::invalid_argument);
}

TEST(ChannelRouting, PersistedTextRoundTripsAndKeepsNulls) {
    const auto routing = ChannelRouting::inputDevice("usb-1", ChannelSide::right);
    // The keys come out alphabetically because nlohmann's default object type sorts them, whatever
    // order they were set in.
    EXPECT_EQ(routing.toJsonText(), R"({"channelSide":"right","deviceId":"usb-1","sourceType":"inputDevice"})");
    EXPECT_EQ(ChannelRouting::fromMap(json::parse(routing.toJsonText())), routing);
    const ChannelRouting empty{};
    // Unset fields are written as null, not left out.
    EXPECT_EQ(empty.toMap(), json::parse(R"({"sourceType":"inputDevice","deviceId":null,"channelSide":null})"));
}

TEST(ChannelRouting, TextForms) {
    EXPECT_EQ(ChannelRouting::inputDevice("dev", ChannelSide::left).toString(), "LEFT from dev");
    // A device without a side is not enough to count as configured, while the output bridge needs
    // neither.
    EXPECT_EQ((ChannelRouting{ChannelSourceType::inputDevice, QString("dev"), std::nullopt}).toString(), "Not configured");
    EXPECT_EQ((ChannelRouting{ChannelSourceType::outputBridge, std::nullopt, std::nullopt}).toString(), "Output Bridge");
    EXPECT_EQ(toString(ChannelSide::right), "ChannelSide.right");
    EXPECT_EQ(toString(ChannelSourceType::outputBridge), "ChannelSourceType.outputBridge");
}
