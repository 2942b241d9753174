#include "screens/sound_profile/widgets/sound_profile_neon.h"

#include <algorithm>
#include <cmath>

#include "theme/quorvalen_theme.h"

namespace quorvalen {

const QColor ProfileNeon::low = QColor::fromRgba(0xFFE0AC12);
const QColor ProfileNeon::lowMid = QColor::fromRgba(0xFFF21CC0);
const QColor ProfileNeon::highMid = QColor::fromRgba(0xFF8A55F7);
const QColor ProfileNeon::high = QColor::fromRgba(0xFF1E96F5);

const std::vector<QColor>& ProfileNeon::spectrum() {
    static const std::vector<QColor> colors{low, lowMid, highMid, high};
    return colors;
}

QColor ProfileNeon::along(const std::vector<QColor>& colors, double t) {
    const int n = int(colors.size());
    const double c = std::clamp(t, 0.0, 1.0) * (n - 1);
    const int i = std::clamp(int(std::floor(c)), 0, n - 2);
    const double f = c - i;
    const QColor& a = colors[size_t(i)];
    const QColor& b = colors[size_t(i + 1)];
    const auto mix = [f](double x, double y) { return x + (y - x) * f; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

std::vector<QColor> ProfileNeon::inkSpectrumOf(const QuorvalenTheme& theme) {
    return {theme.inkSub, theme.inkBass, theme.inkMid, theme.inkTweeter};
}

QColor ProfileNeon::edgeOf(const QuorvalenTheme& theme) {
    QColor edge = theme.highlight;
    edge.setAlpha(36);
    return edge;
}

QColor ProfileNeon::withAlpha(QColor color, double a) {
    color.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return color;
}

}  // namespace quorvalen
