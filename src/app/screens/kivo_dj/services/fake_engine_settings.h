#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace quorvalen {

// Test settings that give the engine double effects.
struct FakeEffectsSettings {
    // An effect switched off leaves its tail sounding until the deck's effects are cleaned.
    bool tailsAfterOff = false;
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
