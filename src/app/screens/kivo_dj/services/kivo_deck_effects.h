#pragma once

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
};

}  // namespace quorvalen
