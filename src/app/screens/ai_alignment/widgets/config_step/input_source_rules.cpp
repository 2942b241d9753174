/*
 * Works out which input source counts as selected from the engine, the user's answer and the
 * processor's own source, letting markedSource filter both candidates through isOffered and
 * needsSourceAnswer test whether a candidate exists but none passed.
 */
#include "screens/ai_alignment/widgets/config_step/input_source_rules.h"

#include "screens/device_control/services/processor_connection.h"

namespace quorvalen {

std::optional<InputSource> sourceOnDevice(const ProcessorConnection* connection) {
    if (!connection || !connection->controller()) return std::nullopt;
    const std::optional<ProcessorSnapshot>& snapshot = connection->controller()->snapshot();
    if (!snapshot) return std::nullopt;
    return snapshot->inputSource();
}

bool isOffered(InputSource source, AlignmentEngineKind engine, std::optional<InputSource> deviceSource) {
    switch (source) {
        case InputSource::rca:
        case InputSource::optical: return true;
        case InputSource::bluetooth: return isSweep(engine);
        // Comparing an empty optional with a value is false, so an unknown source does not offer
        // custom.
        case InputSource::custom: return deviceSource == InputSource::custom;
    }
    return false;
}

std::optional<InputSource> markedSource(AlignmentEngineKind engine, std::optional<InputSource> answer,
                                        std::optional<InputSource> deviceSource) {
    if (!deviceSource) return std::nullopt;
    if (answer && isOffered(*answer, engine, deviceSource)) return answer;
    if (isOffered(*deviceSource, engine, deviceSource)) return deviceSource;
    return std::nullopt;
}

bool needsSourceAnswer(AlignmentEngineKind engine, std::optional<InputSource> answer,
                       std::optional<InputSource> deviceSource) {
    // With the answer rca and no device source, markedSource gives none, so this is true; with
    // both empty it is false.
    return !markedSource(engine, answer, deviceSource) && (deviceSource || answer);
}

}  // namespace quorvalen
