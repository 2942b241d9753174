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
    // The 160 x 112 drawing at scale.
    explicit WindowArt(double scale = 1, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double scale_;
};

// Shown instead of the desk when the window fits no arrangement: the panic button, the request for
// a bigger window and the two decks' state. The content under the panic strip shrinks as a whole
// to the room left for it, never past its own size.
class KivoTooSmallNotice : public QWidget {
    Q_OBJECT
public:
    KivoTooSmallNotice(const KivoDeckView& deckA, const KivoDeckView& deckB, KivoPanicForm panicForm,
                       std::function<void()> onPanic, QWidget* parent = nullptr);

    static QString deckKey(DeckId deck) { return QStringLiteral("kivoSmallWindowDeck-") + (deck == DeckId::a ? "a" : "b"); }
    // Whole minutes, unpadded, and seconds modulo 60 in two digits.
    static QString remainingText(std::chrono::microseconds remaining);
    QWidget* deck(DeckId deck, const KivoDeckView& view, double scale = 1);
    // 1 while the content fits its room, else the factor it is drawn at.
    double contentScale() const { return scale_; }
    QWidget* content() const { return content_; }
    QWidget* contentRoom() const { return room_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildContent(double scale);
    void fitContent();

    KivoDeckView deckA_;
    KivoDeckView deckB_;
    QWidget* room_;
    QWidget* content_ = nullptr;
    QSize natural_;
    double scale_ = 1;
};

}  // namespace quorvalen
