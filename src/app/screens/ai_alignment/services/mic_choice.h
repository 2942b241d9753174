#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/ai_alignment/models/mic_option.h"
#include "screens/ai_alignment/services/measurement_mic_service.h"

namespace quorvalen {

class AudioDeviceProvider;
class PreferenceStore;

// The first external option, else the first back one, else the first; none without options.
std::optional<MicOption> recommendedMic(const QList<MicOption>& options);
// The option whose memory key is the stored one, else the recommended option.
std::optional<MicOption> micToMeasureWith(const QList<MicOption>& options, const std::optional<QString>& storedKey);
// Sorted by system id, repeated names numbered (external) or dropped (built-in), grouped by placement.
QList<MicOption> micChoiceOrder(const QList<MicOption>& options);

// The user's microphone choice in "ai_measurement_mic_choice" (a memory key).
class MicChoiceStore {
public:
    static constexpr const char* kKey = "ai_measurement_mic_choice";

    explicit MicChoiceStore(PreferenceStore* preferences) : preferences_(preferences) {}

    std::optional<QString> load() const;
    // The recommended option is not stored: choosing it removes the key.
    void remember(const MicOption& option, const QList<MicOption>& all) const;
    // Remembers the option to measure with among the options of that input device.
    void rememberInput(const QString& deviceId, const QList<MicOption>& all) const;

private:
    PreferenceStore* preferences_;
};

// Before a session: whether the user must be asked which microphone to use, and applying the answer.
class DeviceMicCatalog {
public:
    DeviceMicCatalog(AudioDeviceProvider* provider, MeasurementMicService mics, MicChoiceStore store);

    QCoro::Task<std::optional<MicQuestion>> questionFor(AlignmentEngineKind kind);
    void choose(const MicOption& option, AlignmentEngineKind kind, const MicQuestion& question);

private:
    std::optional<MicQuestion> amongMicrophones(const QList<MicOption>& platformOptions) const;
    std::optional<MicQuestion> amongInterfaces(const QList<MicOption>& platformOptions) const;

    AudioDeviceProvider* provider_;
    MeasurementMicService mics_;
    MicChoiceStore store_;
};

}  // namespace quorvalen
