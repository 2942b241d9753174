/*
 * Holds the result of zeroing a processor and decides whether it counts as complete, which takes
 * at least one output and no changed section.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace quorvalen {

enum class OutputZeroing { zeroed, notConfirmed };
enum class MasterZeroing { atMinimumAlready, lowered, notConfirmed, rose };
QString outputZeroingText(OutputZeroing value);
QString masterZeroingText(MasterZeroing value);

// What a zeroing of the processor achieved.
struct ProcessorZeroing {
    std::map<int, OutputZeroing> outputs;
    bool equalizerZeroed = false;
    QStringList changedSections;
    std::optional<MasterZeroing> master;

    bool isDone() const {
        if (outputs.empty() || !equalizerZeroed || !changedSections.isEmpty()) return false;
        for (const auto& [channel, output] : outputs)
            if (output != OutputZeroing::zeroed) return false;
        // An absent master passes, because an empty optional is unequal to both values;
        // atMinimumAlready and lowered pass as well.
        return master != MasterZeroing::notConfirmed && master != MasterZeroing::rose;
    }
};

}  // namespace quorvalen
