/*
 * Nests widgets and layouts so that a page scrolls vertically while its content keeps a limited
 * width.
 */
#include "screens/sound_profile/widgets/centred_scroll_column.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvalen {

QWidget* centredScrollColumn(QWidget* view, const QString& key, int maxWidth) {
    auto* scroll = new QScrollArea(view);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Has no parent yet; setWidget below hands it to the scroll area, which then owns it.
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    column->setObjectName(key);
    // In a wider page the leftover is split: 1200 with a limit of 960 leaves 120 on each side.
    column->setMaximumWidth(maxWidth);
    centre->addWidget(column);
    return column;
}

}  // namespace quorvalen
