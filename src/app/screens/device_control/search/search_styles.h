#pragma once

#include <QColor>
#include <QString>

class QPushButton;
class QWidget;

namespace quorvalen {

struct QuorvalenTheme;

// Filled button in the primary button colours (control background when disabled).
void stylePrimaryButton(QPushButton* button, const QuorvalenTheme& colors);
// Borderless text button in the colour.
void styleTextButton(QPushButton* button, const QColor& color);
// True once the widget sits under a theme; widgets restyle themselves only then.
bool hasTheme(const QWidget* widget);

}  // namespace quorvalen
