/*
 * Lays out the loop controls for the phone page and the deck sheet, and gives sheet tabs their
 * common scrolling frame, which the tempo tab uses as well. The widgets only arrange controls that
 * work on the deck's own loop and scratch objects, taken from the features part on construction.
 */
#include "screens/kivo_dj/modules/specs/loop_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "screens/kivo_dj/deck/loop_controls.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_mixer_texts.h"

namespace quorvalen {

LoopPhonePage::LoopPhonePage(KivoDeckFeaturesPart& features, std::vector<DeckId> decks, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // An empty list leaves an empty row. Only the buttons stretch, so each letter keeps its
    // natural width.
    for (DeckId deck : decks) {
        auto* letter = new QLabel(kivoDeckLetter(deck), this);
        letter->setFont(KivoTextStyles::heavy14().font(letter->font()));
        letter->setStyleSheet(QStringLiteral("color: %1;").arg(KivoPalette::deck(deck).name()));
        row->addWidget(letter);
        auto* buttons = new LoopButtons(features.loop(deck), this);
        buttons->setFixedHeight(48);
        row->addWidget(buttons, 1);
    }
}

// Takes over the content: the layout makes it a child of the padded widget, which setWidget hands
// to the scroll area. The stretch below keeps short content at the top.
void fillSheetTabScroll(QScrollArea& scroll, QWidget* content) {
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setWidgetResizable(true);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll.viewport()->setAutoFillBackground(false);
    auto* padded = new QWidget;
    auto* column = new QVBoxLayout(padded);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(content);
    column->addStretch(1);
    scroll.setWidget(padded);
    padded->setAutoFillBackground(false);  // setWidget turns the fill on
}

LoopSheetTab::LoopSheetTab(KivoDeckFeaturesPart& features, DeckId deck, QWidget* parent) : QScrollArea(parent) {
    fillSheetTabScroll(*this, new LoopTab(features.loop(deck), features.scratch(deck)));
}

}  // namespace quorvalen
