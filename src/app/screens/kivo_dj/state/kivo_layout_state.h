#pragma once

#include <QObject>
#include <QSet>
#include <optional>

#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/modules/kivo_module.h"

namespace quorvalen {

// What the desk shows: the chosen modules and, when one deck is hidden, which one.
class KivoLayoutState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QSet<KivoModule>& modules() const { return modules_; }
    std::optional<DeckId> hiddenDeck() const { return hiddenDeck_; }

    void setModules(const QSet<KivoModule>& modules);
    void hide(DeckId deck);
    void showBothDecks();
    // With a deck hidden, hides the other one instead.
    void swapFullScreenDeck();
    // Stops notifying.
    void dispose() { disposed_ = true; }

signals:
    void changed();

private:
    void notify();

    QSet<KivoModule> modules_;
    std::optional<DeckId> hiddenDeck_;
    bool disposed_ = false;
};

}  // namespace quorvalen
