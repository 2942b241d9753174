/*
 * Shared look of the search widgets: button style sheets, a transparent scrolling column, a
 * centring row and a rounded card frame, coloured from the theme or by the caller. The helpers
 * keep no state, and hasTheme tells a widget whether a theme can be found for it yet.
 */
#include "screens/device_control/search/search_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

void stylePrimaryButton(QPushButton* button, const QuorvalenTheme& colors) {
    // The multi-argument arg() fills %1 to %4 in one pass. name() yields #rrggbb, so any alpha in
    // a theme colour is dropped.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px; "
                                         "padding: 8px 16px; font-size: 14px; font-weight: 700; }"
                                         "QPushButton:disabled { color: %3; background: %4; }")
                              .arg(colors.onButtonFill.name(), colors.buttonFill.name(), colors.textMuted.name(),
                                   colors.surfaceHighest.name()));
}

void styleTextButton(QPushButton* button, const QColor& color) {
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                         "padding: 6px 10px; font-size: 13px; font-weight: 600; }")
                              .arg(color.name()));
}

QVBoxLayout* addScrollingColumn(QScrollArea* scroll, const QString& key) {
    scroll->setObjectName(key);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    // The scroll area takes ownership of content in setWidget, and the returned layout belongs to
    // content, so the caller deletes neither.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    scroll->setWidget(content);
    // setWidget turns the fill on.
    content->setAutoFillBackground(false);
    return column;
}

void addCentred(QVBoxLayout* column, QWidget* widget) {
    auto* centring = new QHBoxLayout;
    centring->addStretch(1);
    // Stretch 100 against 1 on each side gives the widget about 98% of the row (100/102) until its
    // maximum width stops it; the side stretches then share the rest equally.
    centring->addWidget(widget, 100);
    centring->addStretch(1);
    column->addLayout(centring);
}

void paintSurfaceFrame(QPainter& painter, const QWidget* widget, const QRectF& box, double radius) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surface);
    // Half a pixel inwards puts the 1 px pen on pixel centres, so the border stays sharp and
    // inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

bool hasTheme(const QWidget* widget) { return findThemeData(widget) != nullptr; }

}  // namespace quorvalen
