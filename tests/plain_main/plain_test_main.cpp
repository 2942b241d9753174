#include <gtest/gtest.h>

#include "support/pulse_group.h"
#include "support/run_all_tests.h"

// The entry of the test programs without Qt: GoogleTest's own, after moving to the allocated sound server.
int main(int argc, char** argv) {
    quorvalen::test::usePulseServerOfResourceGroup();
    ::testing::InitGoogleTest(&argc, argv);
    return quorvalen::test::runAllTests();
}
