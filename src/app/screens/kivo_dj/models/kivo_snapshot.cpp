/*
 * Gives checked access to the readings a snapshot may lack, and sorts levels into meter zones.
 * Callers can ask first with hasDeckFeatures, hasTransition or hasEffects; reading an absent one
 * throws instead of returning a default. It also turns the engine's output reading into the route
 * service's type.
 */
#include "screens/kivo_dj/models/kivo_snapshot.h"

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {
// Does not return, so the getters can dereference their optional right after the check.
[[noreturn]] void throwNative(const char* getter) {
    throw KivoUnsupportedError(QStringLiteral("Native KivoSnapshot.") + QLatin1String(getter) +
                               QStringLiteral(" requires its native feature implementation"));
}
}  // namespace

MeterZone meterZoneOf(double level, double yellowFrom, double redFrom) {
    // The bounds differ: with the defaults, 0.75 is already yellow, while 0.9 is still yellow and
    // only a level above it is red.
    if (level > redFrom) return MeterZone::red;
    if (level >= yellowFrom) return MeterZone::yellow;
    return MeterZone::green;
}

const DeckEffectsReading& DeckSnapshot::effects() const {
    if (!effectsReading) throw KivoUnsupportedError(QStringLiteral("Native deck effects require effects/T9"));
    return *effectsReading;
}

bool KivoSnapshot::hasDeckFeatures(DeckId deck) const {
    return (deck == DeckId::a ? deckFeaturesAReading : deckFeaturesBReading).has_value();
}

const DeckFeaturesReading& KivoSnapshot::deckFeatures(DeckId deck) const {
    return deck == DeckId::a ? deckFeaturesA() : deckFeaturesB();
}

// The reference points into this snapshot, so it must not be kept longer than the snapshot.
const DeckFeaturesReading& KivoSnapshot::deckFeaturesA() const {
    if (!deckFeaturesAReading) throwNative("deckFeaturesA");
    return *deckFeaturesAReading;
}

const DeckFeaturesReading& KivoSnapshot::deckFeaturesB() const {
    if (!deckFeaturesBReading) throwNative("deckFeaturesB");
    return *deckFeaturesBReading;
}

const TransitionReading& KivoSnapshot::transition() const {
    if (!transitionReading) throwNative("transition");
    return *transitionReading;
}

// The active output as the engine reads it; declared with the route service.
ActiveAudioOutput AudioRouteService::fromEngine(const OutputReading& reading) {
    ActiveAudioOutput output;
    output.kind = reading.kind;
    output.name = reading.name;
    // Comes from channels; deviceChannels is not carried over.
    output.channelCount = reading.channels;
    return output;
}

}  // namespace quorvalen
