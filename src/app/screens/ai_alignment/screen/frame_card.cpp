/*
 * Draws a rounded frame around one child and places it in a column. Colours are read from the
 * theme at each paint, so the card stores none.
 */
#include "screens/ai_alignment/screen/frame_card.h"

#include <QPainter>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "theme/quorvalen_theme.h"

namespace quorvalen {

namespace {
constexpr double kRadius = 16;
}

FrameCard::FrameCard(QWidget* child, QMargins padding, int maxWidth, QWidget* parent) : QWidget(parent) {
    setObjectName("ai_frame_card");
    setMaximumWidth(maxWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding);
    column->addWidget(child);
}

void addCentredCard(QBoxLayout* column, FrameCard* card) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // The weight of 1000 to 1 gives the card nearly all the width until its maximum: in a 1000 px
    // row a 560 px card leaves 220 px on each side.
    row->addWidget(card, 1000);
    row->addStretch(1);
    column->addLayout(row);
}

void FrameCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surfaceRaised);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

}  // namespace quorvalen
