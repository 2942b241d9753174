#pragma once

#include <QString>

#include "platform/audio_player.h"

namespace quorvalen {

// What a user reads for a player's failure: a missing or lost output device in the user's language, anything
// else in the player's own words.
QString playerErrorText(const platform::PlayerError& error);

}  // namespace quorvalen
