#pragma once

namespace quorvalen {

// What the desk does as the background service and the session mark see it.
enum class KivoBackgroundState { playing, recording, pausedByDrop, stopped, stoppedByEngine };

inline bool soundsInBackground(KivoBackgroundState state) {
    return state == KivoBackgroundState::playing || state == KivoBackgroundState::recording;
}

}  // namespace quorvalen
