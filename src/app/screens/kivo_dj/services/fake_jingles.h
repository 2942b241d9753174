#pragma once

#include <QHash>
#include <optional>

#include "screens/kivo_dj/jingles/jingle_load_outcome.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"
#include "screens/kivo_dj/services/jingle_slot_map.h"

namespace quorvalen {

// The engine double's jingle players. Untouched, every load is refused as refusedFile.
class FakeJingles {
public:
    JingleLoadOutcome load(const QString& id, const QString& path);
    void unload(const QString& id) { slotMap.unbind(id); }
    void trigger(const QString& id);
    void stop(const QString& id);
    // Every player of the id stops sounding, as when the sound ends.
    void end(const QString& id);
    JinglesReading read();

    JingleSlotMap slotMap;
    QList<JinglePlayer> sounding;
    double fader = 1;
    // Outcome per file path, set by the test controls.
    QHash<QString, JingleLoadOutcome> outcomes;
    // How many jingles fit; a load beyond it is refused as refusedMemory.
    std::optional<int> capacity;

private:
    int freeSlot() const;
    int lastLoadNumber_ = 0;
};

}  // namespace quorvalen
