#pragma once

#include <QScrollArea>
#include <QWidget>
#include <vector>

#include "screens/kivo_dj/models/deck_id.h"

namespace quorvalen {

class KivoDeckFeaturesPart;

// The loop module's phone page: per deck given, its letter and its loop buttons.
class LoopPhonePage : public QWidget {
    Q_OBJECT
public:
    LoopPhonePage(KivoDeckFeaturesPart& features, std::vector<DeckId> decks, QWidget* parent = nullptr);
};

// Makes the scroll view a deck-sheet tab: transparent, scrolling up and down, the content inside 8 px
// of padding.
void fillSheetTabScroll(QScrollArea& scroll, QWidget* content);

// The loop tab of a deck's sheet: the deck's loop tab, scrolling.
class LoopSheetTab : public QScrollArea {
    Q_OBJECT
public:
    LoopSheetTab(KivoDeckFeaturesPart& features, DeckId deck, QWidget* parent = nullptr);
};

}  // namespace quorvalen
