#pragma once

#include <QString>
#include <functional>

#include "widgets/line_icon.h"

class QWidget;

namespace quorvalen {

// One status item of the desk's top bar in its two faces; the bar shows the one that fits.
struct KivoTopBarItemFaces {
    QString label;  // spoken; also its sentence in the alert group's label
    LineIconKind icon = LineIconKind::helpCircle;
    double textWidth = 48;  // of the text face, in logical pixels
    std::function<QWidget*(QWidget* parent)> textFace;
    std::function<QWidget*(QWidget* parent)> iconFace;
};

}  // namespace quorvalen
