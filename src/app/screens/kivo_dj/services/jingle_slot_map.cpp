/*
 * Tracks which engine player carries which jingle id, including replaced or unbound players whose
 * sound may still ring out. bind and unbind move players onto the released list, and idsPlaying,
 * told what sounds now, clears the finished ones.
 */
#include "screens/kivo_dj/services/jingle_slot_map.h"

#include <algorithm>
#include <set>

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

void JingleSlotMap::bind(const QString& id, JinglePlayer player) {
    // Binding the same player again releases nothing. When load 1 in slot 0 is replaced by load 2
    // in slot 0, the first keeps its name, so idsPlaying can list the id twice while both sound.
    if (auto it = bound_.find(id); it != bound_.end() && it->second != player) release(it->second);
    bound_[id] = player;
    names_[player] = id;
    released_.erase(std::remove(released_.begin(), released_.end(), player), released_.end());
}

JinglePlayer JingleSlotMap::playerOf(const QString& id) const {
    auto it = bound_.find(id);
    if (it == bound_.end()) throw KivoArgumentError(QStringLiteral("id"), id, QStringLiteral("not loaded"));
    return it->second;
}

void JingleSlotMap::unbind(const QString& id) {
    // playerOf throws for an unbound id before anything is changed.
    const JinglePlayer player = playerOf(id);
    bound_.erase(id);
    release(player);
}

void JingleSlotMap::release(JinglePlayer player) {
    if (std::find(released_.begin(), released_.end(), player) == released_.end()) released_.push_back(player);
}

QStringList JingleSlotMap::idsPlaying(const QList<JinglePlayer>& playing) {
    const std::set<JinglePlayer> sounding(playing.begin(), playing.end());
    // A copy, since the loop erases from released_ itself.
    const std::vector<JinglePlayer> released = released_;
    for (const JinglePlayer& player : released) {
        if (sounding.count(player)) continue;
        released_.erase(std::remove(released_.begin(), released_.end(), player), released_.end());
        names_.erase(player);
    }
    QStringList ids;
    for (const JinglePlayer& player : playing)
        if (auto it = names_.find(player); it != names_.end()) ids.append(it->second);
    return ids;
}

QList<JinglePlayer> JingleSlotMap::playersNamed(const QString& id) const {
    QList<JinglePlayer> players;
    for (const auto& [player, name] : names_)
        if (name == id) players.append(player);
    return players;
}

}  // namespace quorvalen
