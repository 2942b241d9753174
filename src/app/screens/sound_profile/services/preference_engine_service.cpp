/*
 * Runs a listening test as a queue of axes kept in the session. createSession fills the queue in
 * random order, getCurrentRound describes the axis at its front without changing anything, and
 * registerChoice records the answer and removes that axis. When the direction rounds run out, the
 * axes that got a direction are queued once more for refinement. An empty queue after that means
 * the session is complete, and buildAxisScores then accepts it.
 */
#include "screens/sound_profile/services/preference_engine_service.h"

#include <algorithm>
#include <chrono>

#include "screens/device_control/models/protocol_errors.h"

namespace quorvalen {

namespace {

// Draws from 0 to bound - 1. The bound must be at least 1, since 0 would wrap the unsigned upper
// limit to the largest value.
std::size_t drawBelow(std::mt19937_64& random, std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
}

void shuffle(std::vector<SoundAxisId>& list, std::mt19937_64& random) {
    // Fisher-Yates from the back: position k - 1 swaps with one of the first k entries, itself
    // included. Lists of zero or one entry use up no random numbers.
    for (std::size_t k = list.size(); k >= 2; --k) std::swap(list[k - 1], list[drawBelow(random, k)]);
}

void requireOpen(const PreferenceSessionState& session) {
    if (session.queue.empty()) throw StateError(QStringLiteral("Preference session is already complete."));
}

}  // namespace

int scoreOf(const AxisScores& scores, SoundAxisId axis) {
    for (const auto& [id, score] : scores)
        if (id == axis) return score;
    return 0;
}

std::int64_t PreferenceEngineService::systemMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// An empty function is replaced here because calling it in createSession would throw
// std::bad_function_call.
PreferenceEngineService::PreferenceEngineService(MicrosecondClock clock)
    : clock_(clock ? std::move(clock) : MicrosecondClock(&PreferenceEngineService::systemMicroseconds)) {}

PreferenceSessionState PreferenceEngineService::createSession(MusicalGenre genre) const {
    PreferenceSessionState session;
    session.seed = clock_();
    session.genre = genre;
    // The generator lives in the session and is drawn from in a fixed order: the shuffle, then two
    // swaps per axis, later the refinement shuffle. Reordering these draws changes the rounds a
    // given seed produces.
    session.random.seed(std::uint64_t(session.seed));
    std::vector<SoundAxisId> order(kTonalSoundAxes.begin(), kTonalSoundAxes.end());
    shuffle(order, session.random);
    for (SoundAxisId axis : order) {
        PreferenceAxisProgress progress;
        progress.axis = axis;
        progress.swapDirectionOptions = drawBelow(session.random, 2) == 0;
        progress.swapRefinementOptions = drawBelow(session.random, 2) == 0;
        session.axes.push_back(progress);
    }
    session.queue = order;
    return session;
}

PreferenceRound PreferenceEngineService::getCurrentRound(const PreferenceSessionState& session) const {
    requireOpen(session);
    const SoundAxisId axis = session.queue.front();
    const PreferenceAxisProgress* progress = session.progressOf(axis);
    PreferenceRound round;
    round.axis = axis;
    PreferenceVariantKind first = PreferenceVariantKind::minusStrong;
    PreferenceVariantKind second = PreferenceVariantKind::plusStrong;
    bool swap = progress && progress->swapDirectionOptions;
    if (progress && progress->direction) {
        round.stage = PreferenceRoundStage::refinement;
        // Refinement compares the gentle and strong variants of the chosen sign. With direction
        // plusStrong and swapRefinementOptions set, A is plusStrong and B is plusGentle.
        first = *progress->direction == PreferenceVariantKind::plusStrong ? PreferenceVariantKind::plusGentle
                                                                           : PreferenceVariantKind::minusGentle;
        second = *progress->direction;
        swap = progress->swapRefinementOptions;
    }
    const auto option = [&](PreferenceVariantKind kind) {
        return PreferenceRoundOption{kind, MusicalGenreExtension::assetPathForVariant(session.genre, axis, kind)};
    };
    round.optionA = option(swap ? second : first);
    round.optionB = option(swap ? first : second);
    return round;
}

void PreferenceEngineService::registerChoice(PreferenceSessionState& session, PreferenceRoundChoice choice) const {
    // Taken before any change, because the options depend on the queue's front and on the
    // direction that is set below.
    const PreferenceRound round = getCurrentRound(session);
    PreferenceAxisProgress* progress = session.progressOf(round.axis);
    if (progress) {
        const bool none = choice == PreferenceRoundChoice::noDifference;
        if (round.stage == PreferenceRoundStage::direction) {
            if (none) {
                // No difference between the two directions settles the axis at 0, and it gets no
                // refinement round.
                progress->score = 0;
            } else {
                progress->direction = round.optionForChoice(choice).variant;
                session.pendingRefinements.push_back(round.axis);
            }
        } else {
            // Hearing no difference here keeps the direction at its gentle level: plusStrong
            // followed by noDifference scores 1, minusStrong scores -1.
            progress->score = none ? (kindScore(*progress->direction) > 0 ? 1 : -1)
                                   : kindScore(round.optionForChoice(choice).variant);
        }
    }
    session.queue.erase(session.queue.begin());
    ++session.answeredRounds;
    if (session.queue.empty()) queueRefinements(session, round.axis);
}

void PreferenceEngineService::queueRefinements(PreferenceSessionState& session, SoundAxisId lastAxis) {
    // Emptying the pending list is what ends the session: when the queue runs out after the
    // refinements, nothing is left to add.
    std::vector<SoundAxisId> copy = std::exchange(session.pendingRefinements, {});
    shuffle(copy, session.random);
    // Keeps the axis just heard from coming straight back: after bass, the order bass, treble,
    // presence becomes treble, presence, bass. A single entry has no other place to go.
    if (copy.size() > 1 && copy.front() == lastAxis) std::rotate(copy.begin(), copy.begin() + 1, copy.end());
    session.queue.insert(session.queue.end(), copy.begin(), copy.end());
}

AxisScores PreferenceEngineService::buildAxisScores(const PreferenceSessionState& session) const {
    if (!session.queue.empty())
        throw StateError(QStringLiteral("Preference session must be complete before scoring."));
    AxisScores scores;
    for (SoundAxisId axis : kAllSoundAxes) {
        const PreferenceAxisProgress* progress = session.progressOf(axis);
        scores.emplace_back(axis, progress && progress->score ? *progress->score : 0);
    }
    // Must follow the loop, because bass is added after the front entry. It relies on
    // kAllSoundAxes starting with subBass.
    scores.front().second = scoreOf(scores, SoundAxisId::bass);
    return scores;
}

}  // namespace quorvalen
