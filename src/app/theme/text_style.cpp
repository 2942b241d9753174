#include "theme/text_style.h"

namespace quorvalen {

QFont TextStyle::font(const QFont& base) const {
    QFont f = base;
    if (!family.isEmpty()) f.setFamilies({family});
    if (size) f.setPixelSize(qMax(1, qRound(*size)));
    if (weight) f.setWeight(QFont::Weight(*weight));
    if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return f;
}

}  // namespace quorvalen
