#pragma once

class QScrollArea;
class QWidget;

namespace quorvalen {

// A frameless vertical scroll area over the page, showing what lies behind it.
QScrollArea* plainScrollArea(QWidget* page, QWidget* parent);

}  // namespace quorvalen
