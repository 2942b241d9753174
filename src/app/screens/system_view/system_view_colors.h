#pragma once

#include <QColor>
#include <QString>

namespace quorvalen {

struct QuorvalenTheme;

// The fixed colour of a way role ("sub", "grave", "medio", "driver", "tweeter"; any other key grey).
QColor viaColorOf(const QString& role);
// The role's ink colour in a theme.
QColor viaInkOf(const QString& role, const QuorvalenTheme& theme);

}  // namespace quorvalen
