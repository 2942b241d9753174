#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace quorvalen {

// Test settings that give the engine double effects.
struct FakeEffectsSettings {
    // An effect switched off leaves its tail sounding until the deck's effects are cleaned.
    bool tailsAfterOff = false;
    QList<double> divisions = {0.25, 0.5, 0.75, 1, 2, 4};
    // By division slot (the reverb's 0: it has none).
    std::array<double, 5> initialDivisions = {4, 0.5, 0, 1, 0.5};
};

// Test settings that give the engine double deck features and the automatic transition.
struct FakeDeckFeaturesSettings {
    double bpm = 120;
    QString key = QStringLiteral("8A");
    QList<double> loopBeats = {1, 2, 4, 8, 16};
};

struct FakeEngineSettings {
    std::optional<FakeEffectsSettings> effects;
    std::optional<FakeDeckFeaturesSettings> deckFeatures;
    std::int64_t roomLeftFrames = std::int64_t(7200) * 48000;
};

}  // namespace quorvalen
