#pragma once

#include <nlohmann/json.hpp>

namespace quorvalen::alignment_service {

// "/v1/transducers": the app's built-in transducer classes in the service's form. The built-in
// catalogue holds no microphone guidance, so none is served.
nlohmann::json builtInTransducersJson();

}  // namespace quorvalen::alignment_service
