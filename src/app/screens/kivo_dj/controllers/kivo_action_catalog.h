#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "screens/kivo_dj/controllers/midi_event.h"
#include "screens/kivo_dj/models/deck_id.h"

namespace quorvalen {

enum class KivoActionScope { deckA, deckB, kivo };
enum class ButtonMode { press, toggle, hold };
// How a bound control acts.
enum class ControlType { button, position, relative };

QString kivoActionScopeName(KivoActionScope scope);
// The deck of a deck scope.
std::optional<DeckId> deckOfScope(KivoActionScope scope);

// What kind of control an action takes.
struct ActionAccepts {
    std::optional<ButtonMode> buttonMode;
    bool position = false;
    bool relative = false;
    bool pitchBend = false;

    bool acceptsControl(ControlType type, MidiMessage message) const;
};

struct KivoAction {
    QString id;
    KivoActionScope scope = KivoActionScope::kivo;
    ActionAccepts accepts;

    QString name() const { return id.section(QLatin1Char('.'), 1); }
    QString toString() const { return QStringLiteral("KivoAction(") + id + QLatin1Char(')'); }
};

// The fixed vocabulary of what a control can be bound to.
class KivoActionCatalog {
public:
    // The deck actions of deck a, then of deck b, then the desk's.
    static const QList<KivoAction>& all();
    static const KivoAction* byId(const QString& id);
};

}  // namespace quorvalen
