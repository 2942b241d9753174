#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

namespace quorvalen {

// The drawing of a small window inside a dashed large one, with the open-in-full arrows.
class WindowArt : public QWidget {
    Q_OBJECT
public:
    explicit WindowArt(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shown instead of the desk when the window fits no arrangement: the panic button, the request for
// a bigger window and the two decks' state.
class KivoTooSmallNotice : public QWidget {
    Q_OBJECT
public:
    KivoTooSmallNotice(const KivoDeckView& deckA, const KivoDeckView& deckB, KivoPanicForm panicForm,
                       std::function<void()> onPanic, QWidget* parent = nullptr);

    static QString deckKey(DeckId deck) { return QStringLiteral("kivoSmallWindowDeck-") + (deck == DeckId::a ? "a" : "b"); }
    // Whole minutes, unpadded, and seconds modulo 60 in two digits.
    static QString remainingText(std::chrono::microseconds remaining);
    QWidget* deck(DeckId deck, const KivoDeckView& view);
};

}  // namespace quorvalen
