/*
 * Plain data for one running test: the queue decides when it ends, while progress is computed
 * separately from what each axis has gathered so far. Nothing here advances the test.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "screens/sound_profile/models/sound_axis.h"

namespace quorvalen {

struct PreferenceAxisProgress {
    SoundAxisId axis = SoundAxisId::bass;
    bool swapDirectionOptions = false;
    bool swapRefinementOptions = false;
    std::optional<PreferenceVariantKind> direction;
    std::optional<int> score;
};

// One running test; the engine creates it and updates it in place.
struct PreferenceSessionState {
    std::int64_t seed = 0;
    MusicalGenre genre = MusicalGenre::electronic;
    // The tested axes in the shuffled order.
    std::vector<PreferenceAxisProgress> axes;
    std::mt19937_64 random;
    std::vector<SoundAxisId> queue;
    std::vector<SoundAxisId> pendingRefinements;
    int answeredRounds = 0;

    bool isComplete() const { return queue.empty(); }
    double progress() const {
        if (axes.empty()) return 0;
        double sum = 0;
        // A scored axis counts 1 and one with only a direction 0.5, so four axes with one of each
        // give 1.5 / 4 = 0.375.
        for (const auto& axis : axes) sum += axis.score ? 1.0 : axis.direction ? 0.5 : 0.0;
        return sum / double(axes.size());
    }
    // The pointer goes into axes and dangles once that vector reallocates; null means the axis is
    // not tested.
    PreferenceAxisProgress* progressOf(SoundAxisId axis) {
        for (auto& entry : axes)
            if (entry.axis == axis) return &entry;
        return nullptr;
    }
    const PreferenceAxisProgress* progressOf(SoundAxisId axis) const {
        return const_cast<PreferenceSessionState*>(this)->progressOf(axis);
    }
};

}  // namespace quorvalen
