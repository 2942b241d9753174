/*
 * Builds a channel map and rejects any pair number that could not be a pair's first channel, so a
 * constructed map holds only positive odd pairs.
 */
#include "screens/kivo_dj/models/kivo_output_map.h"

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

KivoOutputMap::KivoOutputMap(OutputMode mode, SplitSide splitSide, int masterPair, int cuePair)
    : mode_(mode), splitSide_(splitSide), masterPair_(masterPair), cuePair_(cuePair) {
    checkPair(masterPair, "masterPair");
    checkPair(cuePair, "cuePair");
}

void KivoOutputMap::checkPair(int pair, const char* name) {
    // The first test also catches negative odd numbers, since -1 % 2 is -1 and not 0.
    if (pair < 1 || pair % 2 == 0)
        throw KivoArgumentError(QLatin1String(name), QString::number(pair),
                                QStringLiteral("a pair is counted by its first channel, which is odd (1, 3, 5...)"));
}

}  // namespace quorvalen
