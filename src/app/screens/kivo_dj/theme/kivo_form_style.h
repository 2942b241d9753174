#pragma once

#include <QString>

namespace quorvalen {

// The desk's look for the plain form controls of its screens (switches, lists, buttons): light text on
// the panels' dark fill, the cells' border and corner.
inline QString kivoFormStyle() {
    return QStringLiteral(
        "QCheckBox { color: #DEDEDE; font-weight: 600; font-size: 14px; spacing: 10px; }"
        "QCheckBox:disabled, QComboBox:disabled, QPushButton:disabled { color: #616161; }"
        "QComboBox, QPushButton { background: #111114; color: #DEDEDE; border: 1.5px solid #2A2A2E;"
        " border-radius: 10px; padding: 6px 12px; font-weight: 700; font-size: 14px; min-height: 28px; }"
        "QPushButton:pressed { background: #1E1E24; }"
        "QComboBox QAbstractItemView { background: #111114; color: #DEDEDE; selection-background-color: #2A2A2E; }");
}

}  // namespace quorvalen
