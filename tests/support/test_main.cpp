#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "pulse_group.h"
#include "run_all_tests.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Widgets and timers need an application object; tests run headless.
int main(int argc, char** argv) {
    quorvalen::test::usePulseServerOfResourceGroup();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = quorvalen::test::runAllTests();
    }
    // Qt Multimedia's sound-server connection is torn down among the static destructors without its loop's
    // lock, and now and then aborts the process after every test has passed. Everything of the tests is gone
    // by here, so the process ends without them (the leak check runs first).
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(result);
}
