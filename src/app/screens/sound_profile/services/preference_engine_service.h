#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "screens/sound_profile/models/preference_round.h"
#include "screens/sound_profile/state/preference_session_state.h"

namespace quorvalen {

using AxisScores = std::vector<std::pair<SoundAxisId, int>>;

// The blind A/B test: direction rounds over the four tonal axes in a shuffled order, then one
// refinement round per axis that got a direction. Stateless; the session holds everything.
class PreferenceEngineService {
public:
    // Microseconds since the epoch; the system clock unless a test gives its own.
    using MicrosecondClock = std::function<std::int64_t()>;
    explicit PreferenceEngineService(MicrosecondClock clock = {});

    PreferenceSessionState createSession(MusicalGenre genre) const;
    // StateError "Preference session is already complete." on a complete session.
    PreferenceRound getCurrentRound(const PreferenceSessionState& session) const;
    void registerChoice(PreferenceSessionState& session, PreferenceRoundChoice choice) const;
    // All five axes, subBass first and equal to bass. StateError on an incomplete session.
    AxisScores buildAxisScores(const PreferenceSessionState& session) const;

    static std::int64_t systemMicroseconds();

private:
    static void queueRefinements(PreferenceSessionState& session, SoundAxisId lastAxis);
    MicrosecondClock clock_;
};

// The score of the axis in the list, 0 when absent.
int scoreOf(const AxisScores& scores, SoundAxisId axis);

}  // namespace quorvalen
