/*
 * Pins down the ways proposed for each supported count, and the rule that turning animations off
 * reduces a motion's duration to zero.
 */
#include <gtest/gtest.h>

#include "core/motion/motion_settings.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"

namespace quorvalen {
namespace {

TEST(DefaultWays, EachCountHasItsIdsRolesAndDefaultClasses) {
    struct Case {
        int count;
        // Parallel lists: entry i of each describes way i, from lowest to highest. The id "agudo"
        // has the role "driver" among two ways but "tweeter" among three or four.
        QStringList ids, roles, classes;
    } cases[] = {
        {2, {"grave", "agudo"}, {"grave", "driver"}, {"cone-15-seca", "driver-2-titanio"}},
        {3, {"grave", "medio", "agudo"}, {"grave", "medio", "tweeter"},
         {"cone-15-seca", "cone-10-seca", "tweeter-super_tweeter"}},
        {4, {"sub", "grave", "medio", "agudo"}, {"sub", "grave", "medio", "tweeter"},
         {"cone-18-subwoofer", "cone-15-seca", "cone-10-seca", "tweeter-super_tweeter"}},
        {5, {"sub", "grave", "medio", "driver", "tweeter"}, {"sub", "grave", "medio", "driver", "tweeter"},
         {"cone-18-subwoofer", "cone-15-seca", "cone-10-seca", "driver-2-titanio", "tweeter-super_tweeter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const QList<AiViaConfig> vias = defaultViasFor(c.count);
        // Fatal, because the loop indexes the expected lists by the actual size.
        ASSERT_EQ(vias.size(), c.ids.size());
        for (qsizetype i = 0; i < vias.size(); ++i) {
            EXPECT_EQ(vias[i].id, c.ids[i]);
            EXPECT_EQ(vias[i].role, c.roles[i]);
            ASSERT_TRUE(vias[i].transducer);
            EXPECT_EQ(vias[i].transducer->classId, c.classes[i]);
            EXPECT_EQ(vias[i].transducer->quantity, 1);
            EXPECT_TRUE(vias[i].channels.isEmpty());
        }
    }
    // Counts just outside 2 to 5 give an empty list.
    EXPECT_TRUE(defaultViasFor(1).isEmpty());
    EXPECT_TRUE(defaultViasFor(6).isEmpty());
}

TEST(DefaultWays, MotionIsNoneWhenAnimationsAreOff) {
    EXPECT_EQ(motionFor(nullptr, Millis(260)), Millis(260));
    MotionSettings::setAnimationsEnabled(false);
    EXPECT_EQ(motionFor(nullptr, Millis(260)), Millis(0));
    // The setting is shared by the whole process, so it is switched back on for later tests.
    MotionSettings::setAnimationsEnabled(true);
}

}  // namespace
}  // namespace quorvalen
