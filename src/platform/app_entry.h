#pragma once

// The C entry point of the application module (data/app.so), called once by the host.

class QWidget;

namespace quorvalen::platform {
struct PluginRegistry;
}

extern "C" {

struct QuorvalenAppEntry {
    int abiVersion;
    quorvalen::platform::PluginRegistry* plugins;
    // The top-level window's content area; the module mounts its root inside it.
    QWidget* content;
    int argc;
    const char* const* argv;  // UTF-8, without the program path
    void* host;
    // Called once by the module when its first frame may be shown.
    void (*releaseFirstFrame)(void* host);
};

// Returns 0 when the module has started its start-up sequence.
typedef int (*QuorvalenAppMainFn)(const QuorvalenAppEntry* entry);
}

#define QUORVALEN_APP_ABI_VERSION 1
#define QUORVALEN_APP_ENTRY_SYMBOL "quorvalen_app_main"
