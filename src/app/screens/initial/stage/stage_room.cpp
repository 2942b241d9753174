/*
 * Draws an animated backdrop of glow, rings, rays and spectrum lines, and keeps the clock that
 * moves it. A ticker in StageRoom advances StageRoomClock, whose signal asks the widget to
 * repaint, and StageRoomPainter turns the clock's time and tint into a frame. The costly layers
 * are cached pictures keyed by size, tint and page colour; rays, moving rings and floor lines are
 * stroked anew for each frame. A caller may build the caches in steps: shapes first, then the rows
 * in parts, then the finish that marks them valid. Without that, painting builds what it lacks
 * itself.
 */
#include "screens/initial/stage/stage_room.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "screens/initial/stage/stage_paint.h"
#include "theme/quorvalen_theme.h"
#include "widgets/banded_paint.h"
#include "widgets/pool_thread_painting.h"

namespace quorvalen {

namespace {

// x * a / 255 on each channel, rounded as the raster engine rounds it.
quint32 byteMul(quint32 x, quint32 a) {
    // Spreads the four channels over 16-bit lanes, so one multiplication scales them all and no
    // product (at most 255 * 255) runs into its neighbour.
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffull) * a;
    // Divides each lane by 255 without a division: 200 * 128 = 25600, plus its high byte 100, plus
    // 128 for rounding, is 25828, and shifted down by 8 gives 100.
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8;
    t &= 0x00ff00ff00ff00ffull;
    return quint32(t) | quint32(t >> 24);
}

// Each pixel of `into`: the colour at the coverage of `shape`, over the opaque page, with the same bits as
// filling the page, the colour "in" the shape and drawing that over it.
// The rows [top, bottom) only; `into` is detached already, so parts may be composed on several threads at once.
void composeOverPage(const QImage& shape, QRgb colour, QRgb page, const QImage& into, int top, int bottom) {
    // Coverage has only 256 values, so the blend is worked out once for each and the pixel loop is
    // a mere lookup. The two weights add up to 255, so no channel overflows into the next and the
    // alpha stays 255 as long as the colour is opaque.
    quint32 ofCoverage[256];
    for (quint32 a = 0; a < 256; ++a) ofCoverage[a] = byteMul(colour, a) + byteMul(page | 0xff000000u, 255 - a);
    const int width = shape.width();
    for (int y = top; y < bottom; ++y) {
        const uchar* from = shape.constScanLine(y);
        // constScanLine never detaches, so the write goes straight into the shared buffer;
        // scanLine could copy the picture while other threads write to it. prepareShapes detaches
        // it beforehand.
        auto* to = reinterpret_cast<quint32*>(const_cast<uchar*>(into.constScanLine(y)));
        for (int x = 0; x < width; ++x) to[x] = ofCoverage[from[x]];
    }
}

// Without the snap a channel rising to 255 would hover just below it and be truncated to 254. A
// gap of 100 closes in about 187 steps, some 3 seconds at 16 ms each.
double stepChannel(double from, double to) {
    const double next = from + (to - from) * 0.06;
    return std::abs(to - next) < 0.001 ? to : next;
}

// Truncates towards zero, then wraps: 254.9 gives 254, 256 gives 0 and -1 gives 255.
int channelByte(double v) { return ((int(v) % 256) + 256) % 256; }

}  // namespace

// The colour's alpha is dropped; opacity is supplied anew by each withAlpha call.
StageTint StageTint::fromColor(const QColor& color) {
    const QRgb rgb = color.rgba();
    return {double(qRed(rgb)), double(qGreen(rgb)), double(qBlue(rgb))};
}

QColor StageTint::withAlpha(double opacity) const {
    QColor color(channelByte(red), channelByte(green), channelByte(blue));
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

StageTint StageTint::stepToward(const StageTint& target) const {
    return {stepChannel(red, target.red), stepChannel(green, target.green), stepChannel(blue, target.blue)};
}

// Serves as the cache key of the glow picture: tints that differ only in fractions share a key, so
// a glide recomposes the picture only when a channel reaches another whole value.
quint32 StageTint::packed() const {
    return (quint32(channelByte(red)) << 16) | (quint32(channelByte(green)) << 8) | quint32(channelByte(blue));
}

// target_ is copied from current_, which relies on current_ being declared first.
StageRoomClock::StageRoomClock(const QColor& color, double startTime, QObject* parent)
    : QObject(parent), time_(startTime), current_(StageTint::fromColor(color)), target_(current_) {}

// Emits nothing and leaves the current tint alone; the glide shows from the next advanceTo.
void StageRoomClock::retarget(const QColor& color) { target_ = StageTint::fromColor(color); }

// Jumps to the colour without a glide. Setting both tints alike leaves nothing for a later
// advanceTo to glide towards.
void StageRoomClock::freezeOn(const QColor& color) {
    time_ = kFrozenTime;
    current_ = target_ = StageTint::fromColor(color);
    emit changed();
}

void StageRoomClock::advanceTo(double time, int glideSteps) {
    time_ = time;
    for (int i = 0; i < glideSteps && current_ != target_; ++i) current_ = current_.stepToward(target_);
    emit changed();
}

double stageReach(const QSizeF& size) {
    return 0.62 * std::sqrt(size.width() * size.width() + size.height() * size.height());
}

// Counts in floor lines: at 0.0012 per millisecond a whole line passes about every 833 ms.
double stageFloorRun(double t) { return 0.0012 * t; }

// Two bell curves, peaking at 0.3 and 0.68 of the line's width, computed on the first call and
// kept.
const std::array<double, 57>& stageSpectrumBody() {
    static const std::array<double, 57> body = [] {
        std::array<double, 57> values{};
        for (int i = 0; i < 57; ++i) {
            const double x = i / 56.0;
            values[size_t(i)] = 0.9 * std::exp(-(x - 0.3) * (x - 0.3) / 0.03) +
                                0.6 * std::exp(-(x - 0.68) * (x - 0.68) / 0.012);
        }
        return values;
    }();
    return body;
}

// The fraction of a large sine acts as noise that depends on i and k alone, so the same pair gives
// the same level again and the result can be cached. The noise scales by 0.35 to 1 and the slow
// swell by 0.2 to 1.
double stageSpectrumLevel(int i, int k) {
    const double noise = std::sin(0.9 * i * 127.1 + k * 311.7) * 43758.5453;
    const double rough = 0.65 * (noise - std::floor(noise)) + 0.35;
    return (stageSpectrumBody()[size_t(i)] + 0.25) * rough * (0.4 * std::sin(0.6 * k + 9.0 * i / 56) + 0.6);
}

void StageRoomPainter::prepare(const QSizeF& size, const StageTint& tint, const QColor& base) {
    if (!prepareShapes(size, tint, base)) return;
    composePart(0, 1, tint, base);
    finishCompose(tint, base);
}

void StageRoomPainter::prepareFloor(double time) {
    // The lines' levels change only when the floor has run a whole line on.
    const int a = int(std::floor(stageFloorRun(time)));
    // levelsRun_ starts empty and an empty optional equals no number, so the first call fills the
    // table.
    if (levelsRun_ == a) return;
    for (int n = 0; n < 26; ++n)
        for (int i = 0; i <= 56; ++i) levels_[size_t(n)][size_t(i)] = std::max(stageSpectrumLevel(i, a - n + 26), 0.0);
    levelsRun_ = a;
}

// Covers the glow and the shade only; the floor levels have their own key, levelsRun_.
bool StageRoomPainter::isPreparedFor(const QSizeF& size, const StageTint& tint, const QColor& base) const {
    return glowMade_ && glowSize_ == size && glowTint_ == tint.packed() && glowBase_ == base.rgba() && shadeMade_ &&
           shadeSize_ == size && shadeBase_ == base;
}

void StageRoomPainter::composePart(int part, int parts, const StageTint& tint, const QColor& base) {
    const int rows = glowShape_.height();
    // Multiplying before dividing makes the parts meet without gap or overlap: 1000 rows in 3
    // parts are 0 to 333, 333 to 666 and 666 to 1000.
    composeOverPage(glowShape_, tint.withAlpha(1).rgba(), base.rgba(), glowPicture_, rows * part / parts,
                    rows * (part + 1) / parts);
}

// Call it only once every part is composed: recording the key is what makes isPreparedFor accept
// the picture.
void StageRoomPainter::finishCompose(const StageTint& tint, const QColor& base) {
    glowTint_ = tint.packed();
    glowBase_ = base.rgba();
}

bool StageRoomPainter::prepareShapes(const QSizeF& size, const StageTint& tint, const QColor& base) {
    const double w = size.width();
    const double h = size.height();
    const QPointF center = centerFor(size);
    const double R = stageReach(size);
    // The glow and the rings change only with the tint and the size. Their coverage is drawn once per size; a
    // tint or page colour composes the opaque picture from it in one pass, as the tinted shape drawn over the
    // page.
    if (!glowMade_ || glowSize_ != size) {
        const StageTint white{255, 255, 255};
        QRadialGradient glow(center, 0.8 * R);
        glow.setColorAt(0, white.withAlpha(0.2));
        glow.setColorAt(0.5, white.withAlpha(0.05));
        glow.setColorAt(1, white.withAlpha(0));
        QImage shape(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QPainter still(&shape);
        still.setRenderHint(QPainter::Antialiasing);
        still.fillRect(QRectF(QPointF(0, 0), size), glow);
        still.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 9; ++i) {
            still.setPen(QPen(white.withAlpha(0.11 * (1 - i / 10.0)), 1));
            const double r = R * i / 9;
            still.drawEllipse(center, r, r);
        }
        still.end();
        glowShape_ = shape.convertToFormat(QImage::Format_Alpha8);
        glowPicture_ = QImage(glowShape_.size(), QImage::Format_RGB32);
        glowSize_ = size;
        glowMade_ = true;
        // A new size leaves the new picture unfilled, so clearing the key forces the result below
        // to be true even if the tint is unchanged.
        glowTint_.reset();
    }
    if (!shadeMade_ || shadeSize_ != size || shadeBase_ != base) {
        const double top = 0.6 * h - 20;
        // The gradient starts at 0 because the picture is drawn with its top at 0.6 h - 20. For h
        // = 900 that top is 520, the gradient is 400 long and turns clear at 0.2375 of it, 95 px
        // down, which is also the picture's height.
        shade_ = QLinearGradient(0, 0, 0, h + 20 - top);
        QColor dense = base;
        dense.setAlphaF(0.9f);
        QColor clear = base;
        clear.setAlphaF(0);
        shade_.setColorAt(0, dense);
        shade_.setColorAt(0.25 * (h - top) / (h + 20 - top), clear);
        shade_.setColorAt(1, clear);
        shadeSize_ = size;
        shadeBase_ = base;
        shadeMade_ = true;
        // Only the dense top of the shade needs drawing; the rest is clear.
        shadePicture_ = QImage(QSize(int(std::ceil(w)), std::max(1, int(std::ceil(0.25 * (h - top))))),
                               QImage::Format_ARGB32_Premultiplied);
        shadePicture_.fill(Qt::transparent);
        QPainter still(&shadePicture_);
        still.fillRect(shadePicture_.rect(), shade_);
    }
    // Done here, on one thread, so that composePart can write its rows without copying the image.
    glowPicture_.detach();
    return glowTint_ != tint.packed() || glowBase_ != base.rgba();
}

void StageRoomPainter::paint(QPainter& painter, const QSizeF& size, const StageRoomClock& clock,
                             const QColor& base) {
    const double w = size.width();
    const double h = size.height();
    const StageTint tint = clock.current();
    const QPointF center = centerFor(size);
    const double R = stageReach(size);
    const double t = clock.time();
    if (!isPreparedFor(size, tint, base)) prepare(size, tint, base);
    if (levelsRun_ != int(std::floor(stageFloorRun(t)))) prepareFloor(t);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPointF(0, 0), glowPicture_);

    // The strokes under a clip of the whole device, so the engine keeps them here; lines one by one and rings
    // as two 1 px strokes: Qt's fast path for thin lines.
    clipToDevice(painter);
    painter.setPen(QPen(tint.withAlpha(0.06), 1));
    for (int i = 0; i < 24; ++i) {
        // The 24 rays stand 15 degrees apart and turn together, one full round in about 209
        // seconds.
        const double angle = 2 * std::numbers::pi * i / 24 + 0.00003 * t;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(QLineF(center + direction * (R / 9), center + direction * R));
    }

    for (int i = 0; i < 3; ++i) {
        // The three rings run a third of a cycle apart, each taking about 8.3 seconds from the
        // centre to R. The opacity falls to 0 on the way, so the jump back to the centre is not
        // seen.
        const double phase = std::fmod(i / 3.0 + 0.00012 * t, 1.0);
        // Two overlapping 1 px strokes lay down about 0.91 of the ink of one 2 px stroke.
        painter.setPen(QPen(tint.withAlpha(std::min(1.0, 0.33 * (1 - phase))), 1));
        const double r = phase * R;
        painter.drawEllipse(center, std::max(r - 0.5, 0.0), std::max(r - 0.5, 0.0));
        painter.drawEllipse(center, r + 0.5, r + 0.5);
    }

    const double run = stageFloorRun(t);
    const int a = int(std::floor(run));
    const double f = run - std::floor(run);
    for (int n = 25; n >= 0; --n) {
        const double q = std::pow((n + 1 - f) / 26, 2);
        const double opacity = 0.42 * q * (1 - 0.35 * q) + 0.07;
        const double width = (1.3 * q + 0.34) * w;
        const double y = 0.6 * h + 0.46 * h * q;
        const double s = h / 900 * (150 * q + 18);
        const int k = a - n + 26;
        std::array<QPointF, 57> floorLine;
        const bool kept = levelsRun_ == a;
        for (int i = 0; i <= 56; ++i) {
            const double level = kept ? levels_[size_t(n)][size_t(i)] : std::max(stageSpectrumLevel(i, k), 0.0);
            floorLine[size_t(i)] = QPointF(0.5 * w + (i / 56.0 - 0.5) * width, y - level * s);
        }
        // A 1.2 px stroke drawn as a 1 px line of the same ink: Qt's fast path for thin lines.
        painter.setPen(QPen(tint.withAlpha(std::min(1.0, opacity * 1.2)), 1));
        painter.drawPolyline(floorLine.data(), int(floorLine.size()));
    }

    // Drawn last, so the far floor lines sink into the page colour around the horizon at 0.6 h.
    painter.drawImage(QPointF(0, 0.6 * h - 20), shadePicture_);
    painter.restore();
}

StageRoom::StageRoom(Scheduler& scheduler, const QColor& tint, bool frozen, QWidget* parent)
    : QWidget(parent),
      scheduler_(scheduler),
      tint_(tint),
      frozen_(frozen),
      clock_(tint, frozen ? StageRoomClock::kFrozenTime : 0) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&clock_, &StageRoomClock::changed, this, qOverload<>(&QWidget::update));
    follow();
}

// The ticker's callback captures this, so it must not outlive the room.
StageRoom::~StageRoom() { ticker_.cancel(); }

void StageRoom::setTint(const QColor& tint) {
    if (tint_ == tint) return;
    tint_ = tint;
    follow();
}

void StageRoom::setFrozen(bool frozen) {
    if (frozen_ == frozen) return;
    frozen_ = frozen;
    follow();
}

void StageRoom::follow() {
    if (frozen_) {
        ticker_.cancel();
        clock_.freezeOn(tint_);
        return;
    }
    clock_.retarget(tint_);
    // A running ticker needs only the new target; starting again would reset its time base for
    // nothing.
    if (ticker_.active()) return;
    // Time goes on from where the clock stands, so a room that is unfrozen continues from
    // kFrozenTime instead of jumping.
    startTime_ = clock_.time();
    tickerStart_ = lastTick_ = scheduler_.now();
    ticker_ = scheduler_.repeating(kFrame, [this] {
        const Millis now = scheduler_.now();
        // The glide is counted in 16 ms frames, whatever the pace of the ticks.
        const int steps = std::max(1, int(std::lround(double((now - lastTick_).count()) / double(kGlideFrame.count()))));
        lastTick_ = now;
        // Time is measured from the ticker's start, not summed tick by tick, so late ticks cause
        // no drift. The tint moves by steps instead: a 33 ms tick rounds to 2, and a very short
        // one still counts as 1.
        clock_.advanceTo(startTime_ + double((now - tickerStart_).count()), steps);
    });
}

// Each step reads the clock's tint afresh, so the clock must not advance between this call and
// finishPrepare, or the recorded key would not match the composed rows.
bool StageRoom::beginPrepare(const QSizeF& size) {
    return painter_.prepareShapes(size, clock_.current(), QuorvalenTheme::of(this).stageBackground);
}

void StageRoom::composePart(int part, int parts) {
    painter_.composePart(part, parts, clock_.current(), QuorvalenTheme::of(this).stageBackground);
}

void StageRoom::prepareFloor() { painter_.prepareFloor(clock_.time()); }

void StageRoom::finishPrepare() { painter_.finishCompose(clock_.current(), QuorvalenTheme::of(this).stageBackground); }

// Uses the same page colour as the preparing steps; with another one paint would find the caches
// stale and rebuild them.
void StageRoom::paintInto(QPainter& painter, const QSizeF& size) {
    painter_.paint(painter, size, clock_, QuorvalenTheme::of(this).stageBackground);
}

void StageRoom::paintEvent(QPaintEvent*) {
    if (paintedByOwner_) return;
    QPainter painter(this);
    paintPreferringPool(painter, [&](QPainter& p) { paintInto(p, size()); });
}

}  // namespace quorvalen
