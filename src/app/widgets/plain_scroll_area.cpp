/*
 * Wraps a page in a scroll area that takes ownership of it and fits it to the viewport, with no
 * horizontal scroll bar.
 */
#include "widgets/plain_scroll_area.h"

#include <QScrollArea>

namespace quorvalen {

QScrollArea* plainScrollArea(QWidget* page, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    return scroll;
}

}  // namespace quorvalen
