#include <gtest/gtest.h>

#include "support/pulse_group.h"

// The entry of the test programs without Qt: GoogleTest's own, after moving to the allocated sound server.
int main(int argc, char** argv) {
    quorvalen::test::usePulseServerOfResourceGroup();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
