#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <compare>
#include <map>
#include <vector>

namespace quorvalen {

// One engine jingle player: its slot and the load number of the sound in it, so a slot reused for
// another sound is never taken for the old one.
struct JinglePlayer {
    int loadNumber = 0;
    int slot = 0;
    friend auto operator<=>(const JinglePlayer&, const JinglePlayer&) = default;
};

// Jingle ids bound to the engine's players, and released players that may still sound.
class JingleSlotMap {
public:
    // Binds the id to a player that took a new sound; an earlier player of the id is released.
    void bind(const QString& id, JinglePlayer player);
    bool isBound(const QString& id) const { return bound_.count(id) != 0; }
    // Both fail with KivoArgumentError "id" "not loaded" for an id that is not bound.
    JinglePlayer playerOf(const QString& id) const;
    int slotOf(const QString& id) const { return playerOf(id).slot; }
    void unbind(const QString& id);
    // The ids of the playing players in their order; released players that no longer play are
    // forgotten, unnamed ones left out.
    QStringList idsPlaying(const QList<JinglePlayer>& playing);
    // Every player named for the id, bound or released.
    QList<JinglePlayer> playersNamed(const QString& id) const;
    const std::map<QString, JinglePlayer>& bound() const { return bound_; }

private:
    void release(JinglePlayer player);

    std::map<QString, JinglePlayer> bound_;
    std::map<JinglePlayer, QString> names_;
    std::vector<JinglePlayer> released_;  // in insertion order
};

}  // namespace quorvalen
