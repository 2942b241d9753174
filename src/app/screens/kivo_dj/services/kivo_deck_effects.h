#pragma once

#include <QList>
#include <cstddef>

#include "screens/kivo_dj/models/kivo_enums.h"

namespace quorvalen {

// The effects of one deck as the engine offers them; their state shows in the deck snapshot.
class KivoDeckEffects {
public:
    virtual ~KivoDeckEffects() = default;
    virtual void setEffect(EffectKind kind, bool on) = 0;
    virtual void holdRepeat() = 0;
    virtual void releaseRepeat() = 0;
    // Clears the effects and their tails.
    virtual void clean() = 0;
    // Runs what an effect change left for the next snapshot.
    virtual void followUp() = 0;
    // The divisions in beats the effects offer, shortest first.
    virtual QList<double> divisions() const = 0;
    // slot: an EffectKind's order, or kRepeatDivisionSlot; beats: one of divisions(). The reverb has none.
    virtual void setDivision(std::size_t slot, double beats) = 0;
};

}  // namespace quorvalen
