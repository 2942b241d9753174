#pragma once

#include <nlohmann/json.hpp>

namespace quorvalen::alignment_service {

// "/v1/transducers": the app's built-in transducer classes in the service's form, with microphone
// placement guidance for 1 to 8 ways ("microphone", keyed by the number of ways).
nlohmann::json builtInTransducersJson();

}  // namespace quorvalen::alignment_service
