// Hooks for the gateway's tests and benchmarks; not part of the library's interface.
#pragma once

#include "audio_backend.h"

namespace quorvalen::gateway::testing {

// Routes the gateway to another backend (nullptr: PortAudio). Call while the context is not ready.
void setBackend(AudioBackend* backend);

// Puts gains, noise filter and generator back to their load-time values. Call while nothing runs.
void resetProcessState();

} // namespace quorvalen::gateway::testing
