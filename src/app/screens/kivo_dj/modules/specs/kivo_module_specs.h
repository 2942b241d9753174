#pragma once

#include <QList>
#include <functional>

#include "screens/kivo_dj/models/kivo_snapshot.h"
#include "screens/kivo_dj/modules/kivo_module_spec.h"

namespace quorvalen {

class EffectsController;
class KivoDeckFeaturesPart;
class KivoMixerFader;
class KivoMixerPart;
class KivoOutputService;
class KivoSetRecorder;
class KivoTempoPart;
class KivoTouchLock;
class MixerController;

// The equalizer, gain and filter specs, in this order.
QList<KivoModuleSpec> kivoMixerSpecs(KivoMixerPart& mixer);
KivoModuleSpec kivoLoopSpec(KivoDeckFeaturesPart& features);
KivoModuleSpec kivoTempoSpec(KivoTempoPart& tempo);
// Its card is dimmed, with the reason, while the output carries no headphone cue.
KivoModuleSpec kivoCueSpec(KivoOutputService& service);
KivoModuleSpec kivoEffectsSpec(EffectsController& effects, KivoTouchLock& lock, std::function<void()> openEffects);
KivoModuleSpec kivoRecordSetSpec(KivoSetRecorder& recorder);

// The phone pages' faders of a deck at the reading's value, keyed as the gain and filter modules key
// theirs.
KivoMixerFader* gainFader(QWidget* context, MixerController& mixer, const MixerReading& reading, DeckId deck);
KivoMixerFader* filterFader(QWidget* context, MixerController& mixer, const MixerReading& reading, DeckId deck);

}  // namespace quorvalen
