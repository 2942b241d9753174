/*
 * Draws a measured frequency response together with its coherence, or a short hint while there is
 * no data. setFrame stores the frame, and applyData turns it into series for the child LineChart
 * through chartData; the widget itself paints only the border and the axis labels around that
 * child. Nothing is styled until theme data can be found, so changeEvent runs applyData again on a
 * new parent or palette, using the frame kept in frame_. Both the child and the labels take their
 * position from plotRect, which keeps them aligned.
 */
#include "screens/ai_alignment/widgets/measure/ai_live_chart.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "utils/octave_smoothing.h"
#include "widgets/line_chart.h"

namespace quorvalen {

namespace {
constexpr double kMinHz = 20.0;
constexpr double kMaxHz = 20000.0;
constexpr int kLeftRoom = 30;
constexpr int kBottomRoom = 18;
constexpr int kEdge = 6;
const QColor kCoherence = QColor::fromRgba(0x99FF0000);
}  // namespace

LineChartData AiLiveChart::chartData(const AlignmentTfFrame& frame, const QuorvalenTheme& colors) {
    LineChartData data;
    // The x axis holds log10 of the frequency, so limits and points must go through the same
    // conversion: 20 Hz is about 1.301 and 20 kHz about 4.301, three decades apart.
    data.minX = std::log10(kMinHz);
    data.maxX = std::log10(kMaxHz);
    data.minY = kMinDb;
    data.maxY = kMaxDb;
    const LineChartLineStyle grid{colors.plateLine, 0.5};
    data.grid.horizontal.interval = 20.0;
    data.grid.horizontal.styleFor = [grid](double) { return grid; };
    data.grid.vertical.styleFor = [grid](double) { return grid; };

    const std::vector<double> frequencies(frame.frequenciesHz.begin(), frame.frequenciesHz.end());
    const std::vector<double> magnitudes(frame.magnitudeDb.begin(), frame.magnitudeDb.end());
    const std::vector<double> smoothed = smoothMagnitudeForDisplay(kSmoothingFraction, frequencies, magnitudes);

    LineChartSeries coherence;
    coherence.color = kCoherence;
    coherence.width = 1.0;
    coherence.smoothed = false;
    LineChartSeries magnitude;
    magnitude.color = colors.accent;
    magnitude.width = 2.0;
    magnitude.smoothed = false;
    // Only indices present in both lists are read, whatever length the smoothing returns.
    const size_t count = std::min(frequencies.size(), smoothed.size());
    coherence.points.reserve(count);
    magnitude.points.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // The negated test drops NaN along with zero and negative frequencies, none of which has a
        // usable logarithm.
        if (!(frequencies[i] > 0)) continue;
        const double x = std::log10(frequencies[i]);
        magnitude.points.emplace_back(x, std::clamp(smoothed[i], kMinDb, kMaxDb));
        // Coherence 0..1 is stretched over the whole dB range so that both series share one axis:
        // 0 lands at -60, 0.5 at -20 and 1 at 20. A frame with fewer coherence values than
        // frequencies just ends this series early.
        if (i < size_t(frame.coherence.size())) coherence.points.emplace_back(x, frame.coherence[int(i)] * 80.0 - 60.0);
    }
    data.series.push_back(std::move(coherence));
    data.series.push_back(std::move(magnitude));
    return data;
}

QString AiLiveChart::frequencyLabel(double hz) {
    // Rounding comes before the comparison, so 999.6 becomes 1000 and reads "1k", not "1000".
    const long value = std::lround(hz);
    if (value < 1000) return QString::number(value);
    return QStringLiteral("%1k").arg(value / 1000);
}

AiLiveChart::AiLiveChart(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), chart_(new LineChart(scheduler, this)), empty_(new QLabel(this)) {
    setObjectName("ai_live_chart");
    chart_->setObjectName("ai_live_chart_plot");
    chart_->setAttribute(Qt::WA_TransparentForMouseEvents);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setObjectName("ai_live_chart_empty");
    setMinimumHeight(80);
}

void AiLiveChart::setFrame(const AlignmentTfFrame& frame) {
    frame_ = frame;
    applyData();
}

bool AiLiveChart::showsEmptyText() const { return frame_.frequenciesHz.isEmpty(); }

void AiLiveChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyData();
}

void AiLiveChart::applyData() {
    // Without a theme there are no colours to draw with; frame_ is already stored, so a later
    // change event can still apply it.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const bool empty = showsEmptyText();
    empty_->setVisible(empty);
    chart_->setVisible(!empty);
    if (empty) {
        empty_->setText(pickFor(this, "The curve shows up here after the capture", "La curva aparece aquí después de la captura",
                                "A curva aparece aqui depois da captura"));
        applyTextStyle(empty_, AppTypography::bodySmall(colors.textMuted));
    } else {
        chart_->setData(chartData(frame_, colors));
    }
    // The border and labels belong to this widget, not to chart_, so they need their own repaint
    // when the empty state flips.
    update();
}

QRect AiLiveChart::plotRect() const {
    // A 300 by 200 widget gives a plot of 264 by 176 at (30, 6). The lower bound of 0 keeps the
    // size from going negative in a very small widget.
    return QRect(kLeftRoom, kEdge, std::max(0, width() - kLeftRoom - kEdge), std::max(0, height() - kEdge - kBottomRoom));
}

void AiLiveChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    chart_->setGeometry(plotRect());
    empty_->setGeometry(rect());
}

void AiLiveChart::paintEvent(QPaintEvent*) {
    if (showsEmptyText() || !findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const QRect plot = plotRect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors.plateLine, 1));
    // Moved out by half a pixel so the one-pixel line runs just outside the area of chart_, which
    // paints over its parent.
    p.drawRect(QRectF(plot).adjusted(-0.5, -0.5, 0.5, 0.5));
    const TextStyle style = AppTypography::chartTick(colors.textMuted);
    p.setFont(style.font(p.font()));
    p.setPen(colors.textMuted);
    const double minX = std::log10(kMinHz);
    const double maxX = std::log10(kMaxHz);
    for (double hz : {20.0, 100.0, 1000.0, 10000.0, 20000.0}) {
        // Same log mapping as chartData: 1000 Hz sits at (3 - 1.301) / 3, about 0.57 of the width.
        const double x = plot.left() + plot.width() * (std::log10(hz) - minX) / (maxX - minX);
        const QRectF box(x - 20, plot.bottom() + 2, 40, kBottomRoom - 2);
        const Qt::Alignment align = hz == 20.0 ? Qt::AlignLeft : hz == 20000.0 ? Qt::AlignRight : Qt::AlignHCenter;
        // The outer labels are shifted by half a box, so "20" starts at its tick and "20k" ends at
        // its tick instead of being centred across the plot's edge.
        p.drawText(hz == 20.0 ? box.translated(20, 0) : hz == 20000.0 ? box.translated(-20, 0) : box, align | Qt::AlignTop,
                   frequencyLabel(hz));
    }
    for (int db = int(kMinDb); db <= int(kMaxDb); db += 20) {
        // Pixel y grows downwards, hence the subtraction: 0 dB is 60 / 80, or three quarters of
        // the height above the bottom.
        const double y = plot.bottom() - plot.height() * (db - kMinDb) / (kMaxDb - kMinDb);
        p.drawText(QRectF(0, y - 8, kLeftRoom - 4, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
    }
}

}  // namespace quorvalen
