#pragma once

#include <optional>

#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/device_control/models/input_source.h"

namespace quorvalen {

class ProcessorConnection;

// The connected processor's input source; none without a controller, a snapshot or a known source.
std::optional<InputSource> sourceOnDevice(const ProcessorConnection* connection);
// rca and optical always; bluetooth with the sweep engine; custom only while the processor is on custom.
bool isOffered(InputSource source, AlignmentEngineKind engine, std::optional<InputSource> deviceSource);
// The first of the answer and the processor's source that is offered; none while the source is unknown.
std::optional<InputSource> markedSource(AlignmentEngineKind engine, std::optional<InputSource> answer,
                                        std::optional<InputSource> deviceSource);
// Nothing can be marked although a source is known or answered.
bool needsSourceAnswer(AlignmentEngineKind engine, std::optional<InputSource> answer,
                       std::optional<InputSource> deviceSource);

}  // namespace quorvalen
