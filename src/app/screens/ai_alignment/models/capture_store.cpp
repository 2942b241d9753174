/*
 * Derives the level facts stored with a capture and finds the next way still to be measured.
 */
#include "screens/ai_alignment/models/capture_store.h"

#include <algorithm>

namespace quorvalen {

namespace {

constexpr double kSweepPlaybackVolume = 0.5;

}  // namespace

LevelSetupRecord levelSetupRecordOf(std::optional<double> masterFoundDb, std::optional<double> alignmentMasterDb,
                                    bool sweepEngine) {
    LevelSetupRecord record;
    record.masterFoundDb = masterFoundDb;
    record.alignmentMasterDb = alignmentMasterDb;
    // A master found at -30 dB and aligned at -24 dB gives a raise of 6 dB; with either unknown
    // the raise stays empty, not 0.
    if (masterFoundDb && alignmentMasterDb) record.raiseDb = *alignmentMasterDb - *masterFoundDb;
    if (sweepEngine) record.playbackVolume = kSweepPlaybackVolume;
    return record;
}

int nextUncapturedIndex(const QList<AiViaConfig>& vias, const QMap<QString, ViaCapture>& captures, int from) {
    const int count = static_cast<int>(vias.size());
    // A negative start counts as 0; one past the end skips the loop and gives the count.
    for (int index = std::max(from, 0); index < count; ++index)
        if (!captures.contains(vias.at(index).id)) return index;
    return count;
}

}  // namespace quorvalen
