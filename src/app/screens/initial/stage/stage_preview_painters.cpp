/*
 * Draws the five small animations shown in the stage previews. Each picture is computed afresh
 * from a time in milliseconds, so a painter can be made for one frame and nothing is carried from
 * one to the next. stagePreviewPainterFor picks the painter for a kind; its paint method asks the
 * free functions for levels or phases and scales them to the given size. The preset curves are the
 * exception to the fresh computing: they are sampled once and kept. shouldRepaint and look tell
 * whether two painters would differ.
 */
#include "screens/initial/stage/stage_preview_painters.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "screens/device_control/models/input_equalizer_preset.h"
#include "screens/initial/stage/stage_paint.h"
#include "screens/system_view/system_view_colors.h"
#include "services/landing_settings_snapshot.h"

namespace quorvalen {

namespace {

constexpr double kAlignmentPeriod = 5200;
constexpr double kProfilePeriod = 2600;
// The frequencies, in third-octave steps, at which the presets are sampled. Their count is also
// the number of points on the sound profile curve.
constexpr std::array<int, 28> kProfileHz{31,   40,   50,   63,   80,   100,  125,  160,  200,  250,
                                         315,  400,  500,  630,  800,  1000, 1250, 1600, 2000, 2500,
                                         3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000};

// Floor rather than truncation keeps the result in 0 to 1 for negative input too: -0.25 gives
// 0.75. kivoBarLevel needs this, as its sine is often negative.
double frac(double v) { return v - std::floor(v); }
// Eases in and out with no slope at either end. It expects u in 0 to 1, which the callers ensure
// by clamping, and gives exactly 0 and 1 at the ends.
double smooth(double u) { return u * u * (3 - 2 * u); }

// A soft round glow standing in for a blurred disc of the radius.
void paintGlowDot(QPainter& painter, QPointF centre, double radius, double sigma, const QColor& color) {
    // The glow reaches two sigmas past the disc and is at half strength on the disc's rim. For
    // radius 7 and sigma 5 it ends at 17, with the middle stop at about 0.41.
    const double outer = radius + 2 * sigma;
    QRadialGradient gradient(centre, outer);
    gradient.setColorAt(0, color);
    gradient.setColorAt(radius / outer, faded(color, 0.5));
    gradient.setColorAt(1, faded(color, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
}

// Returns the preset's gain at each frequency in tenths of a decibel, so 3.2 dB becomes 32. The
// list is empty if no preset has the id.
std::vector<int> presetTenths(InputEqualizerPresetId id) {
    std::vector<int> tenths;
    for (const auto& preset : inputEqualizerPresets()) {
        if (preset.id != id) continue;
        for (int hz : kProfileHz) tenths.push_back(int(std::lround(preset.dbAt(hz) * 10)));
    }
    return tenths;
}

}  // namespace

// Splits the 5200 ms cycle into a wait until 1144 ms, travel until 2704, the meeting mark's rise
// until 3224, a hold until 4680 and a fade to the end. The clamps make the waiting and holding
// values exact, which look() depends on when it compares with ==.
AlignmentCycle alignmentCycle(double t) {
    const double p = frac(t / kAlignmentPeriod);
    AlignmentCycle cycle;
    cycle.travel = smooth(std::clamp((p - 0.22) / 0.3, 0.0, 1.0));
    cycle.meeting = p <= 0.52 ? 0 : std::clamp((p - 0.52) / 0.1, 0.0, 1.0);
    cycle.fade = p <= 0.9 ? 1 : 1 - (p - 0.9) / 0.1;
    return cycle;
}

// About one bar for every 9 pixels: 270 wide gives 30. A width of 100 would give 11 and is raised
// to 18, so the count is never zero for the divisions that use it.
int measurementBarCount(double width) { return std::clamp(int(std::floor(width / 9)), 18, 40); }

// Two fixed humps, at 28% and 70% of the width, with two moving ripples on top. The phase shifts
// only the slower ripple, so curves with different phases keep the same overall shape. i may equal
// n, for the point at the right edge.
double measurementLevel(int i, int n, double t, double phase) {
    const double x = double(i) / n;
    const double level = 0.2 + 0.55 * std::exp(-(x - 0.28) * (x - 0.28) / 0.05) +
                         0.3 * std::exp(-(x - 0.7) * (x - 0.7) / 0.02) + 0.16 * std::sin(0.004 * t + 0.9 * i + phase) +
                         0.1 * std::sin(0.011 * t + 2.3 * i);
    return std::clamp(level, 0.04, 1.0);
}

const std::array<std::vector<int>, 3>& stageProfilePresets() {
    // Filled on the first call and then shared. The order here is the order in which
    // soundProfileTenths cycles.
    static const std::array<std::vector<int>, 3> presets{presetTenths(InputEqualizerPresetId::rock),
                                                         presetTenths(InputEqualizerPresetId::pop),
                                                         presetTenths(InputEqualizerPresetId::jazz)};
    return presets;
}

std::vector<double> soundProfileTenths(double t) {
    const auto& presets = stageProfilePresets();
    const auto k = static_cast<long long>(std::floor(t / kProfilePeriod));
    // The double remainder keeps the index in 0 to 2 even for a negative k: -1 becomes 2.
    const auto& a = presets[size_t(((k % 3) + 3) % 3)];
    const auto& b = presets[size_t((((k + 1) % 3) + 3) % 3)];
    // Stretching by 1.6 and shifting by 0.3 makes the curve rest on preset a for the first 18.75%
    // of the period and on b for the last 18.75%, blending in between. At 2600 ms k is 1 and u is
    // 0, which is the second preset unblended.
    const double u = smooth(std::clamp(frac(t / kProfilePeriod) * 1.6 - 0.3, 0.0, 1.0));
    std::vector<double> values(a.size());
    for (size_t i = 0; i < a.size(); ++i) values[i] = a[i] + u * (b[i] - a[i]);
    return values;
}

double settingsSliderAt(int i, double t) {
    static constexpr std::array<double, 3> rest{0.3, 0.68, 0.46};
    // i must be 0 to 2. Each slider swings by 0.1 around its rest value, so the middle one moves
    // between 0.58 and 0.78; the 2.1 offset keeps the three out of step.
    return std::clamp(rest[size_t(i)] + 0.1 * std::sin(2.1 * i + 0.0012 * t), 0.06, 0.94);
}

double kivoBarLevel(int i, double t, bool playing) {
    if (!playing) return 0.04;
    // A repeatable pseudo-random value from the bar's number. Adding 0.02 * t before the floor
    // moves the pattern one bar to the left every 50 ms, since bar i then takes the value bar i +
    // 1 had.
    const double seed = frac(std::sin(std::floor(i + 0.02 * t) * 127.1 + 3 * 311.7) * 43758.5453);
    return (0.85 * seed + 0.15) * (0.5 * std::sin(0.21 * i + 0.002 * t) + 0.5);
}

bool StagePreviewPainter::shouldRepaint(const StagePreviewPainter& old) const {
    return old.time_ != time_ || !(old.theme_ == theme_);
}

// Gives the same number for times that draw the same picture: -1 during the wait, -2 during the
// hold, and otherwise the time itself. Times 500 and 1000 both give -1. The marks are negative so
// that they cannot match a time counted up from 0.
double AlignmentPreviewPainter::look() const {
    const AlignmentCycle cycle = alignmentCycle(time_);
    if (cycle.fade == 1 && cycle.travel == 0 && cycle.meeting == 0) return -1;
    if (cycle.fade == 1 && cycle.travel == 1 && cycle.meeting == 1) return -2;
    return time_;
}

void AlignmentPreviewPainter::paint(QPainter& painter, const QSizeF& size) const {
    static const std::array<const char*, 4> lanes{"sub", "grave", "medio", "tweeter"};
    static constexpr std::array<double, 4> starts{0.16, 0.44, 0.3, 0.6};
    const double w = size.width();
    const double h = size.height();
    const AlignmentCycle cycle = alignmentCycle(time_);
    const double laneHeight = h / 4;
    // The packet spans 44 steps, so it grows with the height: 140 pixels give a step of 2 and a
    // width of 88. The step does not go below one pixel.
    const double step = std::max(h / 70, 1.0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 4; ++i) {
        const QColor color = viaColorOf(QString::fromLatin1(lanes[size_t(i)]));
        const double centreY = (i + 0.5) * laneHeight;
        painter.setPen(QPen(faded(color, 0.25 * cycle.fade), 1));
        painter.drawLine(QPointF(0, centreY), QPointF(w, centreY));
        const double start = starts[size_t(i)] * w;
        // The lanes start at different places but share the end point at 0.74 of the width, so the
        // packets line up when travel reaches 1.
        const double c = start + (0.74 * w - start) * cycle.travel;
        QPainterPath packet;
        for (int j = -22; j <= 22; ++j) {
            // A cosine under a bell curve. At j = 22 the bell is down to about 0.0003, so the ends
            // meet the lane's line without a step, and the 0.44 factor keeps the peak inside its
            // own lane.
            const QPointF point(c + j * step,
                                centreY - std::exp(-double(j * j) / 60) * laneHeight * 0.44 * std::cos(0.55 * j));
            if (j == -22) packet.moveTo(point);
            else packet.lineTo(point);
        }
        painter.setPen(QPen(faded(color, cycle.fade), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(packet);
    }
    if (cycle.meeting > 0) {
        // The product makes the mark rise with the meeting and fade out together with the packets.
        const double k = cycle.meeting * cycle.fade;
        const double x = 0.74 * w;
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(theme_.success, 0.16 * k));
        painter.drawRect(QRectF(x - 14, 0, 28, h));
        painter.setPen(QPen(faded(theme_.success, 0.9 * k), 2));
        painter.drawLine(QPointF(x, 2), QPointF(x, h - 2));
    }
}

void MeasurementPreviewPainter::paint(QPainter& painter, const QSizeF& size) const {
    const double w = size.width();
    const double h = size.height();
    const int n = measurementBarCount(w);
    const QColor orange = LandingSettingsSnapshot::defaults().magnitudeCurveColor;
    const QColor cyan = LandingSettingsSnapshot::defaults().phaseCurveColor;
    const double slot = w / n;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        // The same level as the magnitude curve below, so that curve follows the tops of the bars.
        // A change to the scale here has to be made there too.
        const double barHeight = measurementLevel(i, n, time_, 0) * 0.9 * h;
        painter.setBrush(faded(i % 5 == 3 ? cyan : orange, 0.34));
        painter.drawRect(QRectF(i * slot + 1, h - barHeight, std::max(slot - 2, 1.0), barHeight));
    }
    QPainterPath magnitude;
    QPainterPath phase;
    // Runs one past the last bar so that both curves reach the right edge.
    for (int i = 0; i <= n; ++i) {
        const double x = i * slot;
        const QPointF m(x, h - measurementLevel(i, n, time_, 0) * 0.9 * h);
        // Squeezed to 0.6 of the height and raised by 0.2, so this curve stays between about 0.2
        // and 0.78 of the way down.
        const QPointF p(x, h - measurementLevel(i, n, time_, 1.7) * 0.6 * h - 0.2 * h);
        if (i == 0) {
            magnitude.moveTo(m);
            phase.moveTo(p);
        } else {
            magnitude.lineTo(m);
            phase.lineTo(p);
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(faded(orange, 0.95), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(magnitude);
    painter.setPen(QPen(faded(cyan, 0.95), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(phase);
}

void SoundProfilePreviewPainter::paint(QPainter& painter, const QSizeF& size) const {
    const QColor violet = QColor::fromRgba(0xFFA77BFF);
    const QColor sand = QColor::fromRgba(0xFFEFB773);
    const double w = size.width();
    const double h = size.height();
    const std::vector<double> values = soundProfileTenths(time_);
    const int count = int(values.size());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(faded(theme_.highlight, 0.14), 1));
    painter.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
    std::vector<QPointF> points;
    QPainterPath curve;
    for (int i = 0; i < count; ++i) {
        // Values are tenths of a decibel, so 6 dB is 60 and moves the point by 0.42 of the height:
        // with h = 100, +6 dB lands at y = 8. The division by count - 1 needs at least two points.
        points.emplace_back(double(i) / (count - 1) * w, h / 2 - values[size_t(i)] / 60 * 0.42 * h);
        if (i == 0) curve.moveTo(points.back());
        else curve.lineTo(points.back());
    }
    QPainterPath area = curve;
    // Closing along the middle line fills the space between curve and zero level, both for boosts
    // above it and cuts below.
    area.lineTo(w, h / 2);
    area.lineTo(0, h / 2);
    area.closeSubpath();
    QLinearGradient shade(0, 0, 0, h);
    shade.setColorAt(0, faded(violet, 0.28));
    shade.setColorAt(1, faded(violet, 0));
    painter.fillPath(area, shade);
    painter.setBrush(Qt::NoBrush);
    // The glow: widening faint strokes in place of a blurred one.
    for (double width : {15.0, 9.0, 5.0})
        painter.strokePath(curve, QPen(faded(violet, 0.9 * 3 / width / 2), width, Qt::SolidLine,
                                       Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient stroke(0, 0, w, 0);
    stroke.setColorAt(0, violet);
    stroke.setColorAt(1, sand);
    painter.strokePath(curve, QPen(QBrush(stroke), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(theme_.highlight, 0.85));
    for (const QPointF& point : points) painter.drawEllipse(point, 1.6, 1.6);
}

void SettingsPreviewPainter::paint(QPainter& painter, const QSizeF& size) const {
    const QColor sand = QColor::fromRgba(0xFFEFB773);
    const double w = size.width();
    const double h = size.height();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        const double v = settingsSliderAt(i, time_);
        const double y = (i + 0.5) * h / 3;
        painter.setPen(QPen(faded(theme_.highlight, 0.16), 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(6, y), QPointF(w - 6, y));
        painter.setPen(QPen(faded(sand, 0.95), 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(6, y), QPointF(v * w, y));
        // Leaves the painter without a pen, which the knob drawn next relies on to have no
        // outline. The next round sets a pen again for its track.
        paintGlowDot(painter, QPointF(v * w, y), 7, 5, faded(sand, 0.9));
        painter.setBrush(theme_.highlight);
        painter.drawEllipse(QPointF(v * w, y), 7, 7);
    }
}

void KivoPreviewPainter::paint(QPainter& painter, const QSizeF& size) const {
    const QColor pink = QColor::fromRgba(0xFFFF4FB8);
    const double w = size.width();
    const double h = size.height();
    // Bars are 3 wide with a gap of 2: a width of 300 holds 60.
    const int n = int(std::floor(w / 5));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const double c = kivoBarLevel(i, time_, playing_);
        const double x = 5.0 * i;
        // Colours the bars to the left of the play line at 0.36 of the width. At 300 wide that
        // line is at 108, so the first 22 bars are pink.
        painter.setBrush(x < 0.36 * w ? faded(pink, 0.95) : faded(theme_.info, 0.5));
        // Centred on the middle line, with a height of at least 2 so that the flat level used when
        // not playing stays visible.
        painter.drawRect(QRectF(x, h / 2 - c * (h / 2) * 0.92, 3, std::max(c * h * 0.92, 2.0)));
    }
    painter.setBrush(theme_.highlight);
    painter.drawRect(QRectF(0.36 * w - 1, 0, 2, h));
}

bool KivoPreviewPainter::shouldRepaint(const StagePreviewPainter& old) const {
    const auto* previous = dynamic_cast<const KivoPreviewPainter*>(&old);
    // The base compares just time and theme, so a change of playing, or an old painter of another
    // type, for which the cast gives null, has to be caught here.
    return StagePreviewPainter::shouldRepaint(old) || !previous || previous->playing_ != playing_;
}

std::unique_ptr<StagePreviewPainter> stagePreviewPainterFor(StageEntryKind kind, double time,
                                                            const QuorvalenTheme& theme, bool kivoPlaying) {
    switch (kind) {
        case StageEntryKind::alignment: return std::make_unique<AlignmentPreviewPainter>(time, theme);
        case StageEntryKind::kivo: return std::make_unique<KivoPreviewPainter>(time, theme, kivoPlaying);
        case StageEntryKind::measurement: return std::make_unique<MeasurementPreviewPainter>(time, theme);
        case StageEntryKind::soundProfile: return std::make_unique<SoundProfilePreviewPainter>(time, theme);
        case StageEntryKind::settings: return std::make_unique<SettingsPreviewPainter>(time, theme);
    }
    // Reached only by a value outside the enum, so the result is not null for any of the five
    // kinds.
    return nullptr;
}

}  // namespace quorvalen
