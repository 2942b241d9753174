#pragma once

#include <QSizeF>

namespace quorvalen {

// The sizes inside a stage card of the given size.
struct CardMetrics {
    QSizeF innerSize;
    double padding = 0;
    double contentWidth = 0;
    double gap = 0;
    double frontIconSize = 0;
    double sideIconSize = 0;
    double titleSize = 0;
    double factSize = 0;
    double previewHeight = 0;
    double openSize = 0;

    static CardMetrics of(const QSizeF& size);
    // The title width of the lying HUD, at least 0.
    double lyingTitleWidth() const;
    // The meta block's widest extent on the lying HUD, at least 0.
    double lyingMetaWidth() const;
    // The title width of the upright HUD.
    double uprightTitleWidth() const;
};

}  // namespace quorvalen
