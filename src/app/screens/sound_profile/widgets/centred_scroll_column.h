#pragma once

#include <QString>

class QWidget;

namespace quorvalen {

// Fills the view with a vertical scroll area holding one centred column at most maxWidth wide, named
// key; returns the column for the view's content.
QWidget* centredScrollColumn(QWidget* view, const QString& key, int maxWidth = 960);

}  // namespace quorvalen
