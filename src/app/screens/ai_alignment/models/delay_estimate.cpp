/*
 * Builds a delay-stream item from a transfer-function frame by taking over its streaming delay and
 * epoch.
 */
#include "screens/ai_alignment/models/delay_estimate.h"

#include "services/analysis_frames.h"

namespace quorvalen {

DelayEstimate DelayEstimate::fromTransferFunction(const TransferFunctionData& frame) {
    return {frame.streamingDelaySeconds, frame.delayEstimateEpoch};
}

}  // namespace quorvalen
