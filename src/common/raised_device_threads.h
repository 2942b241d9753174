#pragma once

// Threads inherit the nice value of the thread that creates them: while one of these lives, the threads that
// PortAudio and the sound server's client library start (the device thread, the client's own loop) are
// raised, where the system allows it, so that a busy machine starves them less. The caller's own thread
// gets its value back. Header only, like the other pieces the sound libraries share.

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#endif

namespace quorvalen::sound {

#ifdef __linux__
class RaisedDeviceThreads {
public:
    explicit RaisedDeviceThreads(bool wanted) {
        if (!wanted) return;
        tid_ = static_cast<id_t>(syscall(SYS_gettid));
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, tid_);
        if (errno != 0 || current <= kRaisedNice) return;
        if (setpriority(PRIO_PROCESS, tid_, kRaisedNice) == 0) previous_ = current;
    }
    ~RaisedDeviceThreads() {
        if (previous_) setpriority(PRIO_PROCESS, tid_, *previous_);
    }
    RaisedDeviceThreads(const RaisedDeviceThreads&) = delete;
    RaisedDeviceThreads& operator=(const RaisedDeviceThreads&) = delete;

private:
    static constexpr int kRaisedNice = -10;
    id_t tid_ = 0;
    std::optional<int> previous_;
};
#else
class RaisedDeviceThreads {
public:
    explicit RaisedDeviceThreads(bool) {}
};
#endif

}  // namespace quorvalen::sound
