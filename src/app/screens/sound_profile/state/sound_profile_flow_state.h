/*
 * Holds the screen's state as a value and derives the next one from a set of changes. copyWith
 * copies the current state, lays the given values over it and applies the clear flags last, so the
 * original stays untouched and the caller swaps in the result.
 */
#pragma once

#include <optional>

#include "screens/sound_profile/models/preference_round.h"
#include "screens/sound_profile/models/sound_profile.h"
#include "screens/sound_profile/state/preference_session_state.h"

namespace quorvalen {

enum class SoundProfileViewStep { intro, session, result };

// What the sound-profile screen shows; replaced as a whole on every change.
struct SoundProfileFlowState {
    SoundProfileViewStep step = SoundProfileViewStep::intro;
    std::optional<SoundProfile> latestProfile;
    std::optional<PreferenceSessionState> session;
    std::optional<PreferenceRound> currentRound;
    bool hasHeardA = false;
    bool hasHeardB = false;
    std::optional<PreferencePresentationSide> playingSide;
    // True from the start, until the first load of the stored profile has finished.
    bool isBootstrapping = true;

    // Omitted fields keep their value; a clear flag empties its field and wins over a value.
    struct Changes {
        std::optional<SoundProfileViewStep> step;
        std::optional<SoundProfile> latestProfile;
        std::optional<PreferenceSessionState> session;
        std::optional<PreferenceRound> currentRound;
        std::optional<bool> hasHeardA;
        std::optional<bool> hasHeardB;
        std::optional<PreferencePresentationSide> playingSide;
        std::optional<bool> isBootstrapping;
        bool clearSession = false;
        bool clearCurrentRound = false;
        bool clearPlayingSide = false;
    };
    // Changes is taken by value so that its larger members can be moved into the copy.
    SoundProfileFlowState copyWith(Changes changes) const {
        SoundProfileFlowState next = *this;
        if (changes.step) next.step = *changes.step;
        // An empty value means "keep", and there is no clear flag for this field, so a profile
        // once set can be replaced but not removed.
        if (changes.latestProfile) next.latestProfile = std::move(changes.latestProfile);
        if (changes.session) next.session = std::move(changes.session);
        if (changes.currentRound) next.currentRound = std::move(changes.currentRound);
        if (changes.hasHeardA) next.hasHeardA = *changes.hasHeardA;
        if (changes.hasHeardB) next.hasHeardB = *changes.hasHeardB;
        if (changes.playingSide) next.playingSide = changes.playingSide;
        if (changes.isBootstrapping) next.isBootstrapping = *changes.isBootstrapping;
        // These run after the assignments, which is what lets a clear flag win when both are
        // given.
        if (changes.clearSession) next.session.reset();
        if (changes.clearCurrentRound) next.currentRound.reset();
        if (changes.clearPlayingSide) next.playingSide.reset();
        return next;
    }
};

}  // namespace quorvalen
