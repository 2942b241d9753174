/*
 * Draws a received signal strength as four bars; a new rssi is stored, and the lit count is worked
 * out afresh at each paint.
 */
#include "screens/device_control/search/signal_bars.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

namespace {
constexpr int kBarWidth = 4;
constexpr int kGap = 2;
constexpr int kHeights[4] = {6, 10, 14, 18};
}  // namespace

int litSignalBars(int rssi) {
    // Maps -95..-50 dBm onto 0..1: -70 gives 25/45 = 0.56, times 4 is 2.2, rounded up to 3 bars.
    // The lower clamp keeps one bar lit at -95 and below, where the product is 0.
    const double f = std::clamp((rssi + 95) / 45.0, 0.0, 1.0);
    return std::clamp(int(std::ceil(4 * f)), 1, 4);
}

SignalBars::SignalBars(int rssi, QWidget* parent) : QWidget(parent), rssi_(rssi) {
    setObjectName("signal_bars");
    setFixedSize(4 * kBarWidth + 3 * kGap, kHeights[3]);
}

void SignalBars::setRssi(int rssi) {
    rssi_ = rssi;
    update();
}

void SignalBars::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int lit = litSignalBars(rssi_);
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(i < lit ? colors.success : colors.textMuted);
        painter.drawRoundedRect(QRectF(i * (kBarWidth + kGap), height() - kHeights[i], kBarWidth, kHeights[i]), 1, 1);
    }
}

}  // namespace quorvalen
