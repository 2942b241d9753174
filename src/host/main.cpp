#include <cstdio>
#include <cstdlib>

#include "run_host.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    const int code = quorvalen::host::runHost(argc, argv);
    // Qt Multimedia's sound-server connection is torn down among the static destructors without its loop's
    // lock, and now and then aborts the process at quit. The window, the application module and the
    // application object are gone by here and every file is written, so the process ends without them
    // (the leak check runs first).
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(code);
}
