/*
 * Lays its content out with the same padding on each side and paints a rounded box behind it. The
 * layout makes the content a child of the panel, which then deletes it.
 */
#include "screens/kivo_dj/modules/module_panel.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quorvalen {

ModulePanel::ModulePanel(QWidget* content, int padding, QWidget* parent) : QWidget(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(content);
}

void ModulePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(0xFF2A2A2E), 1));
    painter.setBrush(QColor::fromRgba(0xFF111114));
    // The half-pixel inset centres the 1 px border on whole pixels, so it stays sharp and inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

}  // namespace quorvalen
