// The production backend: PortAudio, restricted to one host API (WASAPI on Windows, the default one
// elsewhere) so that every device name is listed once.
#pragma once

#include "audio_backend.h"

namespace quorvalen::gateway {

AudioBackend& portAudioBackend();

} // namespace quorvalen::gateway
