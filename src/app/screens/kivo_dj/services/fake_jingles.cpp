/*
 * Simulates loading and playing jingles: a load binds an id to a numbered player in a slot, and a
 * separate list holds the players that sound. Loading and unloading do not touch that list, so a
 * player can sound on after its id was bound to another.
 */
#include "screens/kivo_dj/services/fake_jingles.h"

#include <set>

namespace quorvalen {

JingleLoadOutcome FakeJingles::load(const QString& id, const QString& path) {
    const JingleLoadOutcome outcome = outcomes.value(path, JingleLoadOutcome::missingFile());
    // A failed outcome returns before anything is unbound, so an earlier load of the id stays
    // usable.
    if (outcome.status != JingleLoadStatus::loaded) return outcome;
    // The id gives up its own place before the count: with a capacity of 1, reloading the one
    // loaded jingle succeeds.
    if (slotMap.isBound(id)) slotMap.unbind(id);
    if (capacity && int(slotMap.bound().size()) >= *capacity)
        return JingleLoadOutcome::refused(JingleLoadStatus::refusedMemory);
    // The rising load number tells a reloaded jingle's player from the earlier one, even if both
    // get the same slot.
    slotMap.bind(id, JinglePlayer{++lastLoadNumber_, freeSlot()});
    return outcome;
}

int FakeJingles::freeSlot() const {
    std::set<int> taken;
    for (const auto& [id, player] : slotMap.bound()) taken.insert(player.slot);
    // Takes the lowest gap: with slots 0 and 2 taken the result is 1.
    int slot = 0;
    while (taken.count(slot)) ++slot;
    return slot;
}

void FakeJingles::trigger(const QString& id) {
    if (!slotMap.isBound(id)) return;
    const JinglePlayer player = slotMap.playerOf(id);
    // A jingle that already sounds is not added again, so a second trigger leaves one entry.
    if (!sounding.contains(player)) sounding.append(player);
}

void FakeJingles::stop(const QString& id) {
    // Reaches only the player bound now, whereas end also covers other players of the id.
    if (slotMap.isBound(id)) sounding.removeAll(slotMap.playerOf(id));
}

void FakeJingles::end(const QString& id) {
    for (const JinglePlayer& player : slotMap.playersNamed(id)) sounding.removeAll(player);
}

JinglesReading FakeJingles::read() { return JinglesReading{slotMap.idsPlaying(sounding), fader}; }

}  // namespace quorvalen
