#pragma once

#include <cstdint>
#include <optional>

namespace quorvalen {

// The engine's answer to a jingle load.
enum class JingleLoadStatus { loaded, refusedFile, refusedFormat, refusedTooLong, refusedMemory };

// The status and, when loaded, the decoded length in engine frames.
struct JingleLoadOutcome {
    JingleLoadStatus status = JingleLoadStatus::refusedFile;
    std::optional<std::int64_t> frames;

    static JingleLoadOutcome loaded(std::int64_t frames) { return {JingleLoadStatus::loaded, frames}; }
    static JingleLoadOutcome refused(JingleLoadStatus status) { return {status, std::nullopt}; }
    // A jingle whose file is missing on disk.
    static JingleLoadOutcome missingFile() { return refused(JingleLoadStatus::refusedFile); }
    friend bool operator==(const JingleLoadOutcome&, const JingleLoadOutcome&) = default;
};

}  // namespace quorvalen
