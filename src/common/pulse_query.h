#pragma once

// One short conversation with the sound server, shared by the libraries that ask it about its devices.
// Header only: each library keeps its own copy of the code and links the sound server's client library itself.

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <chrono>

namespace quorvalen::pulse {

// Connects on a private main loop without starting a server and, whenever the context is ready and no
// operation runs, asks `next(context)` for the next one (nullptr: nothing more to ask), until `finished()`
// or `limit` has passed. Returns whether it finished; false also when the server was not reached or an
// operation could not start.
template <typename Finished, typename Next>
bool askServer(const char* client, std::chrono::milliseconds limit, Finished finished, Next next) {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), client);
    pa_operation* operation = nullptr;
    bool reached = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (finished()) {
                reached = true;
                break;
            }
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && (!operation || pa_operation_get_state(operation) != PA_OPERATION_RUNNING)) {
                if (operation) pa_operation_unref(operation);
                operation = next(context);
                if (!operation) break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
                pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
    }
    if (operation) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return reached;
}

// For a list callback: marks the query failed (a negative eol) or done (the end of the list, or no entry) and
// returns true then; false when `info` is an entry to read.
template <typename Query>
bool endsList(Query& query, int eol, const void* info) {
    if (eol < 0) {
        query.failed = true;
        return true;
    }
    if (eol > 0 || !info) {
        query.done = true;
        return true;
    }
    return false;
}

}  // namespace quorvalen::pulse
