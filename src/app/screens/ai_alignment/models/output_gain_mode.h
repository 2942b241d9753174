#pragma once

namespace quorvalen {

// Whether the alignment service may change the processor's output gains.
enum class OutputGainMode { adjust, keep };

}  // namespace quorvalen
