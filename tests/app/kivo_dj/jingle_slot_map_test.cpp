/*
 * Checks how ids and players map onto each other: a bound id gives its player's slot, and a list
 * of reported players gives back ids. A player that was unbound or replaced stays known until a
 * report leaves it out, so the order of the idsPlaying calls matters as much as their arguments.
 */
#include <gtest/gtest.h>

#include "screens/kivo_dj/services/jingle_slot_map.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {
namespace {

TEST(JingleSlotMap, ReleasedPlayerIsKnownUntilTheEngineStopsReportingIt) {
    JingleSlotMap map;
    const JinglePlayer old{1, 0};
    map.bind("siren", old);
    EXPECT_EQ(map.slotOf("siren"), 0);
    map.unbind("siren");
    EXPECT_EQ(map.idsPlaying({old}), QStringList{"siren"}) << "still sounding after the unbind";
    // This empty report is what drops the old player; without it the next line would still name
    // the siren.
    EXPECT_EQ(map.idsPlaying({}), QStringList{});
    EXPECT_EQ(map.idsPlaying({old}), QStringList{}) << "forgotten once it was not reported";

    const JinglePlayer reused{2, 0};
    map.bind("horn", reused);
    EXPECT_EQ(map.idsPlaying({old, reused}), QStringList{"horn"}) << "the new load number maps only the new id";
}

TEST(JingleSlotMap, UnknownIdsFailAndUnnamedPlayersAreLeftOut) {
    JingleSlotMap map;
    map.bind("call", {3, 1});
    EXPECT_EQ(map.idsPlaying({{9, 9}, {3, 1}}), QStringList{"call"});
    map.unbind("call");
    for (const char* id : {"never", "call"}) {
        for (int op = 0; op < 2; ++op) {
            try {
                // Both lookups must fail alike for an id never bound and for one already unbound.
                op == 0 ? (void)map.slotOf(id) : map.unbind(id);
                ADD_FAILURE() << id;
            } catch (const KivoArgumentError& error) {
                EXPECT_EQ(error.name(), "id");
                EXPECT_EQ(error.value(), id);
                EXPECT_EQ(error.message(), "not loaded");
            }
        }
    }
}

TEST(JingleSlotMap, RebindingAnIdReleasesItsEarlierPlayer) {
    JingleSlotMap map;
    map.bind("siren", {1, 0});
    map.bind("siren", {2, 1});
    EXPECT_EQ(map.slotOf("siren"), 1);
    // The list has one entry per reported player, so an id with two sounding players appears
    // twice.
    EXPECT_EQ(map.idsPlaying({{1, 0}, {2, 1}}), (QStringList{"siren", "siren"}));
    EXPECT_EQ(map.idsPlaying({{2, 1}}), QStringList{"siren"});
    EXPECT_EQ(map.idsPlaying({{1, 0}}), QStringList{});
}

}  // namespace
}  // namespace quorvalen
