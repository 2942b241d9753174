#pragma once

#include <QString>
#include <vector>

#include "screens/device_control/codec/full_read_section.h"

namespace quorvalen {

enum class InputEqualizerReading { notRead, reading, read, unreadable };
enum class InputEqualizerWrite {
    alreadyThere,
    confirmed,
    notConfirmed,
    changedSomethingElse,
    changedOutsideEqualizer,
    failed,
    refused,
    superseded,
};
enum class InputEqualizerApply {
    applied,
    alreadyThere,
    restored,
    notRestored,
    changedSomethingElse,
    changedOutsideEqualizer,
    failed,
    refused,
};

// "InputEqualizerWrite.confirmed" and so on.
QString inputEqualizerWriteText(InputEqualizerWrite value);
QString inputEqualizerApplyText(InputEqualizerApply value);

// One whole-device reading: the equalizer gains in tenths and every other section of the full read.
struct EqualizerReading {
    std::vector<int> gains;
    std::vector<FullReadSection> outside;
};

// The names of the sections that differ between two readings, position by position, each once.
QStringList sectionsThatChanged(const std::vector<FullReadSection>& before, const std::vector<FullReadSection>& after);

}  // namespace quorvalen
