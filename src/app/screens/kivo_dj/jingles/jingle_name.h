#pragma once

#include <QString>

class QWidget;

namespace quorvalen {

// The display name of a jingle: the built-in names in the widget's language, any other name as it is.
QString jingleName(const QWidget* context, const QString& name);

}  // namespace quorvalen
