/*
 * Paints a row of gain bars about a middle line and repaints only when its inputs differ.
 * setInputs stores the gains and colours and asks for an update; paintEvent then draws the line
 * and, for each band, either a dot or the rectangle that barOf computes.
 */
#include "screens/ai_alignment/widgets/prepare/equalizer_sketch.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace quorvalen {

EqualizerSketch::EqualizerSketch(QWidget* parent) : QWidget(parent) {}

void EqualizerSketch::setInputs(std::vector<int> gains, const QColor& bar, const QColor& flat, const QColor& line) {
    if (gains == gains_ && bar == bar_ && flat == flat_ && line == line_) return;
    gains_ = std::move(gains);
    bar_ = bar;
    flat_ = flat;
    line_ = line;
    update();
}

// Bars share one scale, so they stay comparable, and a tiny gain still gets 2 pixels. For gains
// {60, -15, 0} in 300 x 100 the scale is 60 and the slot 100: band 0 is 60 wide at x 20 and
// reaches from 50 up to 0, band 1 hangs 12.5 below the middle.
QRectF EqualizerSketch::barOf(const std::vector<int>& gains, size_t i, const QSizeF& area) {
    if (i >= gains.size() || gains[i] == 0) return {};
    int scale = kMinScale;
    for (int gain : gains) scale = std::max(scale, std::abs(gain));
    const double slot = area.width() / double(gains.size());
    const double middle = area.height() / 2;
    const double length = std::max(2.0, std::abs(gains[i]) * middle / scale);
    const double width = 0.6 * slot;
    const double x = (double(i) + 0.5) * slot - width / 2;
    return gains[i] > 0 ? QRectF(x, middle - length, width, length) : QRectF(x, middle, width, length);
}

void EqualizerSketch::paintEvent(QPaintEvent*) {
    ++repaints_;
    if (gains_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF area = size();
    const double middle = area.height() / 2;
    painter.fillRect(QRectF(0, middle - 0.5, area.width(), 1), line_);
    painter.setPen(Qt::NoPen);
    const double slot = area.width() / double(gains_.size());
    for (size_t i = 0; i < gains_.size(); ++i) {
        if (gains_[i] == 0) {
            painter.setBrush(flat_);
            painter.drawEllipse(QPointF((double(i) + 0.5) * slot, middle), 1.5, 1.5);
            continue;
        }
        painter.setBrush(bar_);
        painter.drawRoundedRect(barOf(gains_, i, area), 1, 1);
    }
}

}  // namespace quorvalen
