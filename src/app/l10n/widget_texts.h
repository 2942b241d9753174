#pragma once

#include <QString>

class QWidget;

namespace quorvalen {

// A feature's own text in the language of the widget's screen (the active language without one):
// Portuguese, Spanish, otherwise English. The texts are UTF-8.
QString pickText(const QWidget* widget, const char* en, const char* es, const char* pt);

}  // namespace quorvalen
