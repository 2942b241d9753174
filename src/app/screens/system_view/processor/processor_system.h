#pragma once

#include <QList>
#include <QSet>

#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/device_control/models/processor_snapshot.h"
#include "screens/system_view/model/system_view_model.h"

namespace quorvalen {

class AppLocalizations;

// The processor's outputs as the declared system: one entry per declared way that keeps at least one
// output (an output belongs to the first way naming it), then one per output no way claims.
// unverified: the outputs with an unconfirmed write. Pure.
SystemViewModel systemOnProcessor(const QList<AiViaConfig>& ways, const AppLocalizations& l10n,
                                  const ProcessorSnapshot& snapshot, const QSet<int>& unverified);

}  // namespace quorvalen
