/*
 * Draws an equaliser's band gains as a curve over a logarithmic frequency axis and animates its
 * first appearance. New bands or an animation tick schedule a repaint, which takes the eased
 * progress, builds a complete chart description from it and hands that to the painter. Dots, frame
 * and axis labels are then drawn on top with the same mapping. X values are log10 of the frequency
 * throughout, so a band must have a frequency above zero. The static helpers depend on no widget
 * state.
 */
#include "screens/sound_profile/widgets/sound_profile_chart.h"

#include <QPainter>
#include <cmath>

#include "screens/sound_profile/services/interpolation_engine_service.h"
#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "theme/app_typography.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {
// Axis ends in log10 units, about 1.301 and 4.301, so the axis spans three decades.
const double kMinX = std::log10(20.0);
const double kMaxX = std::log10(20000.0);
const QColor kStrongInk = QColor(255, 255, 255);
const QColor kSecondaryText = QColor::fromRgba(0xFF999999);
const QColor kEdge = QColor(255, 255, 255, 36);
}  // namespace

SoundProfileChart::SoundProfileChart(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), growth_(new FrameAnimation(scheduler, Millis(900), this)) {
    setObjectName("sound_profile_chart");
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each tick just schedules a repaint; the progress is read again in paintEvent, so no animated
    // value is stored here.
    connect(growth_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

SoundProfileChart::~SoundProfileChart() = default;

void SoundProfileChart::setBands(std::vector<GraphicEqBand> bands) {
    bands_ = std::move(bands);
    update();
}

double SoundProfileChart::growth() const { return easeOutCubic(growth_->value()); }

void SoundProfileChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the widget is hidden and reshown; the flag keeps the growth
    // from replaying.
    if (started_) return;
    started_ = true;
    playFromStart(*growth_);
}

// Gives each filter a tinted zone whose inner borders lie halfway between neighbouring centres on
// the log axis. Centres of 100 Hz and 1 kHz, for example, meet at 2.5, about 316 Hz. The zone
// index also picks the spectrum colour, and the spectrum has four, so there may be at most four
// filters.
std::vector<LineChartZone> SoundProfileChart::regionZones() {
    std::vector<double> edges{kMinX};
    const std::vector<SoundProfileFilter>& filters = InterpolationEngineService::axisFilters();
    for (size_t i = 1; i < filters.size(); ++i)
        edges.push_back((std::log10(filters[i - 1].centerHz) + std::log10(filters[i].centerHz)) / 2);
    edges.push_back(kMaxX);
    std::vector<LineChartZone> zones;
    for (size_t i = 0; i + 1 < edges.size(); ++i)
        zones.push_back({edges[i], edges[i + 1], ProfileNeon::withAlpha(ProfileNeon::spectrum()[i], 0.06)});
    return zones;
}

// Uses the same colours as the curve's stroke gradient, so fill and line keep matching hues along
// the axis.
LineChartArea SoundProfileChart::litArea() {
    LineChartArea area;
    area.baselineY = 0.0;
    for (const QColor& color : ProfileNeon::spectrum()) area.horizontal.push_back(ProfileNeon::withAlpha(color, 0.2));
    return area;
}

// Below 1000 the value is rounded to whole hertz; from 1000 it is given in thousands, with one
// decimal unless whole: 2000 gives "2k" and 6300 gives "6.3k".
QString SoundProfileChart::formatFrequency(double hz) {
    if (hz < 1000) return QString::number(qint64(std::lround(hz)));
    const double k = hz / 1000;
    // The tolerance absorbs floating-point error from the division.
    const bool whole = std::abs(k - std::round(k)) < 1e-9;
    return (whole ? QString::number(qint64(std::lround(k))) : QString::number(k, 'f', 1)) + QStringLiteral("k");
}

// Walks the axis in steps of 0.1 decade and labels a step that falls close to a listed frequency.
// For 63 Hz, log10 is 1.7993 and step 5 lies at 1.8010, so the label stands at the step, not at
// the exact frequency.
std::vector<std::pair<double, QString>> SoundProfileChart::frequencyTicks() {
    static const double labelled[] = {20, 63, 200, 630, 2000, 6300, 20000};
    std::vector<std::pair<double, QString>> ticks;
    for (int k = 0;; ++k) {
        const double candidate = kMinX + 0.1 * k;
        if (candidate >= kMaxX - 1e-9) break;
        for (double hz : labelled)
            if (std::abs(candidate - std::log10(hz)) <= 0.025) ticks.emplace_back(candidate, formatFrequency(hz));
    }
    return ticks;
}

LineChartData SoundProfileChart::chartData(double t) const {
    LineChartData data;
    data.minX = kMinX;
    data.maxX = kMaxX;
    data.minY = kMinDb;
    data.maxY = kMaxDb;
    data.zones = regionZones();
    data.grid.horizontal.interval = 1.0;
    data.grid.horizontal.styleFor = [](double) { return LineChartLineStyle{ProfileNeon::withAlpha(kStrongInk, 0.04), 1.0}; };
    // Lines at 100 Hz, 1 kHz and 10 kHz.
    data.grid.vertical.interval = 1.0;
    data.grid.vertical.styleFor = [](double) { return LineChartLineStyle{ProfileNeon::withAlpha(kStrongInk, 0.06), 1.0}; };
    LineChartSeries curve;
    // Scaling the gain by t makes the curve rise from the 0 dB line: a +6 dB band stands at +3 dB
    // when t is 0.5.
    for (const GraphicEqBand& band : bands_) curve.points.emplace_back(std::log10(band.frequencyHz), band.gainDb * t);
    curve.width = 3;
    curve.color = ProfileNeon::high;
    curve.strokeGradient = ProfileNeon::spectrum();
    curve.area = litArea();
    curve.shadow = LineChartShadow{ProfileNeon::withAlpha(ProfileNeon::lowMid, 0.9), 10};
    // The curve has to stay the first series, because paintEvent takes its dots from the front of
    // the list.
    data.series.push_back(std::move(curve));
    LineChartSeries zero;
    zero.points = {{kMinX, 0.0}, {kMaxX, 0.0}};
    // Two points make a plain straight line, so smoothing is turned off.
    zero.smoothed = false;
    zero.width = 1;
    zero.roundCaps = false;
    zero.color = ProfileNeon::withAlpha(kStrongInk, 0.28);
    data.series.push_back(std::move(zero));
    return data;
}

// Takes the label strips off the widget's size: the plot starts at x 50 and, at the fixed height
// of 250, is 189.5 high. The limits at zero turn a widget that is too narrow into an empty
// rectangle, which paintEvent tests for.
QRectF SoundProfileChart::plotRect() const {
    const double left = kAxisName + kLeftTicks;
    // Room above the plot for half of the top tick label.
    constexpr double top = 8.5;
    return QRectF(left, top, std::max(0.0, width() - left - 1.0), std::max(0.0, height() - kAxisName - kBottomTicks - top));
}

void SoundProfileChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    if (plot.isEmpty()) return;
    const double t = growth();
    const LineChartData data = chartData(t);
    p.save();
    p.translate(plot.topLeft());
    painter_.paint(p, plot.size(), data);
    // A dot on every band, ringed in the colour of its place on the axis.
    p.setClipRect(QRectF(QPointF(0, 0), plot.size()));
    for (const QPointF& point : data.series.front().points) {
        const double f = (point.x() - kMinX) / (kMaxX - kMinX);
        // Screen y grows downwards, so the gain is measured from the top: +7 dB gives 0 and 0 dB
        // gives half the height.
        const QPointF at(f * plot.width(), plot.height() * (kMaxDb - point.y()) / (kMaxDb - kMinDb));
        p.setPen(QPen(ProfileNeon::at(f), 1.6));
        p.setBrush(kStrongInk);
        p.drawEllipse(at, 2.6, 2.6);
    }
    p.restore();
    p.setPen(QPen(kEdge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    p.setFont(AppTypography::chartTick(kSecondaryText).font(font()));
    p.setPen(kSecondaryText);
    for (int db = int(kMinDb); db <= int(kMaxDb); ++db) {
        const double y = plot.top() + plot.height() * (kMaxDb - db) / (kMaxDb - kMinDb);
        // Each label box is 16 high and centred on its level, and ends 4 pixels left of the plot.
        p.drawText(QRectF(kAxisName, y - 8, kLeftTicks - 4, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
    }
    for (const auto& [x, label] : frequencyTicks()) {
        const double px = plot.left() + plot.width() * (x - kMinX) / (kMaxX - kMinX);
        p.drawText(QRectF(px - 24, plot.bottom() + 4, 48, kBottomTicks - 8), Qt::AlignHCenter | Qt::AlignTop, label);
    }
    p.setFont(AppTypography::chartAxisName(kSecondaryText).font(font()));
    p.drawText(QRectF(plot.left(), height() - kAxisName, plot.width(), kAxisName), Qt::AlignCenter, QStringLiteral("Hz"));
    p.save();
    // After the move and the quarter turn, local x runs up the screen and local y runs to the
    // right, so this rectangle covers the left strip along the plot's full height.
    p.translate(0, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), kAxisName), Qt::AlignCenter, QStringLiteral("dB"));
    p.restore();
}

}  // namespace quorvalen
