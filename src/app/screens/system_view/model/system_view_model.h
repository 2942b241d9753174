#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "screens/ai_alignment/models/transducer_catalog.h"

namespace quorvalen {

// One adjustable setting of a way; also the second half of a write key of the setup screen.
enum class SystemSetting { gain, highPass, lowPass, delay, polarity, mute, routing };
// State of the last write of one setting; a setting without a recorded state is confirmed.
enum class SettingState { confirmed, onItsWay, refused };
// The driver drawing of a way in the speaker-stack scene.
enum class SpeakerKind { cone, horn, tweeter };

inline size_t qHash(SystemSetting setting, size_t seed = 0) { return ::qHash(static_cast<int>(setting), seed); }

// A cut shared by the outputs of a way: "LR 24", "BW 12", "Bessel 18"...
struct SystemViaFilter {
    double frequencyHz = 0.0;
    QString label;
    double dbPerOctave = 0.0;

    bool operator==(const SystemViaFilter&) const = default;
};
size_t qHash(const SystemViaFilter& filter, size_t seed = 0);

// One declared way, or one output no way claims, with the settings its outputs share. A shared value
// is absent exactly when its setting is in unevenSettings (a cut may also be absent when off everywhere).
struct SystemVia {
    QString id;
    QString role;
    QString label;
    std::optional<TransducerClass> transducerClass;
    int transducerCount = 0;
    std::optional<double> gainDb;
    std::optional<SystemViaFilter> highPass;
    std::optional<SystemViaFilter> lowPass;
    std::optional<double> delayMs;
    std::optional<bool> polarityInverted;
    bool allMuted = false;
    QList<int> outputs;
    QList<int> mutedOutputs;
    QList<int> invertedOutputs;
    QSet<SystemSetting> unevenSettings;
    bool unverified = false;
    // One entry per output: the short text of its input, none where not read or not named.
    QList<std::optional<QString>> inputs;

    // The transducer class counts only by its id.
    bool operator==(const SystemVia& other) const;
};
size_t qHash(const SystemVia& via, size_t seed = 0);

// The processor's outputs seen as the declared system. Immutable; compared by value.
struct SystemViewModel {
    QList<SystemVia> vias;
    QList<SystemVia> undeclaredOutputs;

    std::optional<SystemVia> viaById(const QString& id) const;
    // An undeclared output of that id, else the declared way.
    std::optional<SystemVia> cardOf(const QString& id) const;
    bool hasCardOf(const QString& id) const { return cardOf(id).has_value(); }
    // The largest shared positive delay of a declared way; the earliest way wins a tie.
    std::optional<double> longestSetbackMs() const;

    bool operator==(const SystemViewModel&) const = default;
};

}  // namespace quorvalen
