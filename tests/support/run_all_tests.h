#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorvalen::test {

// RUN_ALL_TESTS, except that a run in which nothing failed and something skipped ends with the code in
// QUORVALEN_TEST_SKIP_CODE when it is set: a process running a whole suite is then reported skipped, not passed.
inline int runAllTests() {
    const int result = RUN_ALL_TESTS();
    const char* skipCode = std::getenv("QUORVALEN_TEST_SKIP_CODE");
    if (result == 0 && skipCode && *skipCode && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return std::atoi(skipCode);
    return result;
}

}  // namespace quorvalen::test
