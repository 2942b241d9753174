/*
 * Derives the inner sizes of a stage card from its outer size, mostly as shares held between two
 * limits.
 */
#include "screens/initial/stage/card_metrics.h"

#include <algorithm>

namespace quorvalen {

CardMetrics CardMetrics::of(const QSizeF& size) {
    const double w = size.width();
    const double h = size.height();
    CardMetrics m;
    m.innerSize = QSizeF(std::max(w - 2, 0.0), std::max(h - 2, 0.0));
    m.padding = std::clamp(0.045 * w, 14.0, 28.0);
    // For a 400 wide card: inner width 398, padding 18, content 362. The gap would be 10.86 and is
    // raised to 12.
    m.contentWidth = std::max(m.innerSize.width() - 2 * m.padding, 0.0);
    m.gap = std::clamp(0.03 * m.contentWidth, 12.0, 24.0);
    m.frontIconSize = std::clamp(0.07 * w, 26.0, 44.0);
    m.sideIconSize = std::clamp(0.1 * w, 34.0, 64.0);
    m.titleSize = std::clamp(0.058 * w, 20.0, 44.0);
    m.factSize = std::clamp(0.028 * w, 14.0, 18.0);
    m.previewHeight = std::clamp(0.25 * h, 58.0, 140.0);
    m.openSize = h >= 320 ? 56 : 48;
    return m;
}

double CardMetrics::lyingMetaWidth() const { return std::max(contentWidth - 112 - openSize - 2 * gap, 0.0); }

double CardMetrics::lyingTitleWidth() const {
    // With the same card below 320 in height: 362 - 112 - 48 - 24 - 28 - 12 = 138.
    return std::max(contentWidth - 112 - openSize - 2 * gap - frontIconSize - 12, 0.0);
}

double CardMetrics::uprightTitleWidth() const {
    return std::max(contentWidth - openSize - gap - frontIconSize - 12, 0.0);
}

}  // namespace quorvalen
