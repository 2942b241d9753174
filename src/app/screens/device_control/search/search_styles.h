#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QPushButton;
class QRectF;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace quorvalen {

struct QuorvalenTheme;

// Filled button in the primary button colours (control background when disabled).
void stylePrimaryButton(QPushButton* button, const QuorvalenTheme& colors);
// Borderless text button in the colour.
void styleTextButton(QPushButton* button, const QColor& color);
// A vertically scrolling, transparent area keyed key; the returned column lays out its content.
QVBoxLayout* addScrollingColumn(QScrollArea* scroll, const QString& key);
// The widget centred across the column.
void addCentred(QVBoxLayout* column, QWidget* widget);
// The card look of the search: the surface colour framed by the border colour.
void paintSurfaceFrame(QPainter& painter, const QWidget* widget, const QRectF& box, double radius);
// True once the widget sits under a theme; widgets restyle themselves only then.
bool hasTheme(const QWidget* widget);

}  // namespace quorvalen
