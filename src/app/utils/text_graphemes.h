#pragma once

#include <QString>
#include <QStringList>

namespace quorvalen {

// The text's whole characters as a reader sees them (grapheme clusters), in order.
QStringList graphemesOf(const QString& text);

}  // namespace quorvalen
