/*
 * Checks the snapshot value type, its channels, its routing lookup and its JSON form without a
 * link or a clock. Snapshots are built from a processor profile, changed through calls that return
 * modified copies, and compared by value, so a test can hold the old and the new state side by
 * side. The JSON tests write a snapshot out, read it back against the same profile, and then
 * damage the document to see it refused.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "screens/device_control/models/processor_snapshot.h"
#include "screens/device_control/models/processor_snapshot_json.h"
#include "screens/device_control/models/protocol_errors.h"

using namespace quorvalen;

namespace {

// Gives each channel its own gain, -0.5 dB per index (channel 3 gets -1.5), so comparing two
// channel lists also notices entries that were swapped or moved.
ProcessorSnapshot snapshotOf(const ProcessorProfile& profile) {
    std::vector<ChannelState> channels;
    for (int i = 0; i < profile.channels; ++i) {
        ChannelState c;
        c.index = i;
        c.gainDb = -i * 0.5;
        channels.push_back(c);
    }
    return ProcessorSnapshot(profile, -12.5, channels);
}

}  // namespace

TEST(ProcessorSnapshot, WithChannelReplacesOnlyThatEntry) {
    const ProcessorSnapshot before = snapshotOf(ProcessorProfile::lumetra());
    const ProcessorSnapshot after = before.withChannel(before.channel(3).withMuted(true).withGainDb(4));
    ASSERT_EQ(after.channels().size(), 10u);
    EXPECT_EQ(after.channels()[3].index, 3);
    EXPECT_TRUE(after.channels()[3].muted);
    EXPECT_FALSE(before.channel(3).muted);
    for (int i = 0; i < 10; ++i)
        if (i != 3) {
            EXPECT_EQ(after.channels()[i], before.channels()[i]);
        }
    // No channel has index 40: replacing it leaves the list as it was, while reading a channel
    // past the end throws.
    ChannelState stranger;
    stranger.index = 40;
    EXPECT_EQ(before.withChannel(stranger).channels(), before.channels());
    EXPECT_THROW(before.channel(10), StateError);
}

TEST(ProcessorSnapshot, RoutingOfFollowsTheInputSource) {
    const ProcessorProfile& sarvik = ProcessorProfile::sarvik();
    OutputRouting routing;
    for (InputSource s : kInputSources) routing.bySource[s] = std::vector<int>(12, 7);
    routing.bySource[InputSource::optical][0] = 1;
    const ProcessorSnapshot base = snapshotOf(sarvik).withRouting(routing);

    EXPECT_FALSE(base.routingOf(0).has_value()) << "no input source";
    // A stored code is read in the light of the current input source: 7 resolves to "B" of rca
    // under custom but to nothing under optical, where 1 is the code that gives "B". Output 12 is
    // past the twelve stored entries, 0 to 11, and has no choice.
    EXPECT_EQ(base.withInputSource(InputSource::custom).routingOf(1), (RoutingChoice{InputSource::rca, "B", 7}));
    EXPECT_FALSE(base.withInputSource(InputSource::optical).routingOf(1).has_value());
    EXPECT_EQ(base.withInputSource(InputSource::optical).routingOf(0)->label, "B");
    EXPECT_FALSE(base.withInputSource(InputSource::rca).routingOf(12).has_value());
    EXPECT_FALSE(base.withInputSource(InputSource::rca).withRouting(std::nullopt).routingOf(0).has_value());
}

TEST(ChannelState, ResponseFollowsTheSlopeAsymptotes) {
    ChannelState c;
    c.hpfSlope = Slope("24DBLKR");
    c.hpfFreqHz = 100;
    c.lpfSlope = Slope("12DBBTW");
    c.lpfFreqHz = 1000;
    // The slopes are straight lines: 50 Hz is one octave below the 100 Hz high-pass corner, so 24
    // dB per octave gives -24, and 4000 Hz is two octaves above 1000, so 2 x 12 gives the same.
    // The corner itself reads 0, as the bend of a real filter is left out.
    EXPECT_DOUBLE_EQ(c.responseDbAt(50), -24);
    EXPECT_DOUBLE_EQ(c.responseDbAt(100), 0);
    EXPECT_DOUBLE_EQ(c.responseDbAt(500), 0);
    EXPECT_DOUBLE_EQ(c.responseDbAt(4000), -24);
    EXPECT_DOUBLE_EQ(c.withHpfSlope(Slope("OFF")).responseDbAt(50), 0);
    EXPECT_DOUBLE_EQ(c.withHpfFreqHz(0).responseDbAt(50), 0);
    EXPECT_FALSE(c.withHpfFreqHz(0).hpfOn());
    EXPECT_EQ(c.label(), "Ch 1");
}

TEST(ChannelState, EqualityAndHashCoverEveryField) {
    ChannelState a;
    a.hpfSlope = ProcessorProfile::sarvik().slopes[8];
    ChannelState b = a;
    b.hpfSlope = Slope(QStringLiteral("24DBLKR"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, a.withDelayMs(0.5));
    // The slopes of a and b are equal but made in different ways. Both must hash alike, or the set
    // would keep the two and count 3.
    QSet<ChannelState> set{a, b, a.withPolarityInverted(true)};
    EXPECT_EQ(set.size(), 2);
}

TEST(SnapshotJson, WritesKeysInOrderAndReadsBack) {
    const ProcessorProfile& corvane = ProcessorProfile::corvane();
    ProcessorSnapshot snapshot = snapshotOf(corvane);
    snapshot = snapshot.withChannel(snapshot.channel(2).withLpfSlope(Slope("96DBXYZ")).withDelayMs(1.25));
    const auto json = processorSnapshotToJson(snapshot);
    // Key order is compared as text, which needs an order-keeping JSON type: sorted keys would put
    // channels before master_gain_db.
    EXPECT_EQ(json.dump().substr(0, 40), R"({"master_gain_db":-12.5,"channels":[{"in)");
    std::vector<std::string> keys;
    for (const auto& item : json["channels"][0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"index", "muted", "gain_db", "hpf_hz", "hpf_slope", "lpf_hz",
                                              "lpf_slope", "delay_ms", "polarity_inverted"}));
    const auto back = processorSnapshotFromJson(json, corvane);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->channels(), snapshot.channels());
    EXPECT_EQ(back->masterGainDb(), -12.5);
}

TEST(SnapshotJson, AnyWrongChannelFieldMakesTheSnapshotUnreadable) {
    const ProcessorProfile& corvane = ProcessorProfile::corvane();
    const auto good = processorSnapshotToJson(snapshotOf(corvane));
    const std::vector<std::function<void(nlohmann::ordered_json&)>> breaks{
        [](auto& j) { j["channels"][1]["muted"] = 0; },
        [](auto& j) { j["channels"][1]["index"] = 1.5; },
        [](auto& j) { j["channels"][1]["hpf_slope"] = 24; },
        [](auto& j) { j["channels"][1].erase("delay_ms"); },
        [](auto& j) { j["channels"].erase(0); },
        [](auto& j) { j["master_gain_db"] = "0"; },
    };
    for (size_t i = 0; i < breaks.size(); ++i) {
        auto broken = good;
        breaks[i](broken);
        EXPECT_FALSE(processorSnapshotFromJson(broken, corvane).has_value()) << i;
    }
    // A gain written without a fraction is still a number, so the type check must not insist on a
    // floating-point JSON value.
    auto integers = good;
    integers["channels"][1]["gain_db"] = 3;
    EXPECT_TRUE(processorSnapshotFromJson(integers, corvane).has_value());
}
