#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/capture_records.h"

namespace quorvalen {

// The level facts a capture carries: the raise is the alignment master over the found one when both
// are known; the sweep engine plays at half volume.
LevelSetupRecord levelSetupRecordOf(std::optional<double> masterFoundDb, std::optional<double> alignmentMasterDb,
                                    bool sweepEngine);

// The first way at or after `from` without a stored capture; the number of ways when there is none.
int nextUncapturedIndex(const QList<AiViaConfig>& vias, const QMap<QString, ViaCapture>& captures, int from);

}  // namespace quorvalen
