#pragma once

#include <QWidget>

#include "screens/kivo_dj/models/deck_id.h"

namespace quorvalen {

// A deck's letter in a tinted box 28 wide at the start of its wave lane; not spoken.
class LetterTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 28;

    explicit LetterTab(DeckId deck, QWidget* parent = nullptr);
    DeckId deck() const { return deck_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeckId deck_;
};

}  // namespace quorvalen
