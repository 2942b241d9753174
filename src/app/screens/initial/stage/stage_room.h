#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRadialGradient>
#include <QSize>
#include <QWidget>
#include <array>
#include <optional>

#include "core/time/scheduler.h"

namespace quorvalen {

// A colour that glides, channel by channel, on the 0..255 scale.
struct StageTint {
    double red = 0;
    double green = 0;
    double blue = 0;

    static StageTint fromColor(const QColor& color);
    // Channels truncated (modulo 256) with the opacity.
    QColor withAlpha(double opacity) const;
    // Each channel 6 % of the way to the target, snapping once less than 0.001 would remain.
    StageTint stepToward(const StageTint& target) const;
    // The three channels truncated, 8 bits each.
    quint32 packed() const;
    bool operator==(const StageTint&) const = default;
};

// The room's time and its current and target tints.
class StageRoomClock : public QObject {
    Q_OBJECT
public:
    static constexpr double kFrozenTime = 4000;

    StageRoomClock(const QColor& color, double startTime, QObject* parent = nullptr);

    double time() const { return time_; }
    StageTint current() const { return current_; }
    StageTint target() const { return target_; }

    void retarget(const QColor& color);
    void freezeOn(const QColor& color);
    // Moves the time and the tint by `glideSteps` steps (one per 16 ms frame the tick stands for).
    void advanceTo(double time, int glideSteps = 1);

signals:
    void changed();

private:
    double time_;
    StageTint current_;
    StageTint target_;
};

// 0.62 of the diagonal.
double stageReach(const QSizeF& size);
double stageFloorRun(double t);
// The floor's spectrum body, 57 values.
const std::array<double, 57>& stageSpectrumBody();
double stageSpectrumLevel(int i, int k);

// Draws one frame of the room from the clock, reusing its paths and cached gradients.
class StageRoomPainter {
public:
    // Makes the pictures a paint of this size, tint and page colour reads; paint() makes them where they are not
    // made yet. Made, a paint changes nothing and may run on several threads at once.
    void prepare(const QSizeF& size, const StageTint& tint, const QColor& base);
    // prepare() in steps: the shapes (true where the glow's picture needs composing), then its rows in parts (at
    // once on several threads), then the finish.
    bool prepareShapes(const QSizeF& size, const StageTint& tint, const QColor& base);
    void composePart(int part, int parts, const StageTint& tint, const QColor& base);
    void finishCompose(const StageTint& tint, const QColor& base);
    bool isPreparedFor(const QSizeF& size, const StageTint& tint, const QColor& base) const;
    // The floor lines' levels at this time (paint() makes them where they are not made yet).
    void prepareFloor(double time);
    void paint(QPainter& painter, const QSizeF& size, const StageRoomClock& clock, const QColor& base);
    QPointF centerFor(const QSizeF& size) const { return {0.5 * size.width(), 0.46 * size.height()}; }

private:
    std::optional<int> levelsRun_;
    std::array<std::array<double, 57>, 26> levels_{};
    std::optional<quint32> glowTint_;
    QRgb glowBase_ = 0;
    QSizeF glowSize_;
    // The glow's and rings' coverage, and the page under them in the tint: an opaque picture.
    QImage glowShape_;
    QImage glowPicture_;
    bool glowMade_ = false;
    QSizeF shadeSize_;
    QColor shadeBase_;
    QLinearGradient shade_;
    QImage shadePicture_;
    bool shadeMade_ = false;
};

// The animated backdrop behind the stage; it takes no pointer. Its motion is slow, so it ticks about every
// 33 ms; the tint still glides one step per 16 ms.
class StageRoom : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kFrame{33};
    static constexpr Millis kGlideFrame{16};

    StageRoom(Scheduler& scheduler, const QColor& tint, bool frozen, QWidget* parent = nullptr);
    ~StageRoom() override;

    void setTint(const QColor& tint);
    void setFrozen(bool frozen);
    const StageRoomClock& clock() const { return clock_; }
    bool ticking() const { return ticker_.active(); }
    // The room made for a paint in steps, as StageRoomPainter::prepareShapes, composePart, finishCompose and
    // prepareFloor; once made, paintInto may run on several threads at once.
    bool beginPrepare(const QSizeF& size);
    void composePart(int part, int parts);
    void finishPrepare();
    void prepareFloor();
    // Every pixel of the size, opaque: the glow picture over the page comes first.
    void paintInto(QPainter& painter, const QSizeF& size);
    // Where the owner paints the room with its own frame, the widget paints nothing.
    void setPaintedByOwner(bool painted) { paintedByOwner_ = painted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    Scheduler& scheduler_;
    QColor tint_;
    bool frozen_;
    StageRoomClock clock_;
    StageRoomPainter painter_;
    TimerHandle ticker_;
    Millis tickerStart_{0};
    Millis lastTick_{0};
    double startTime_ = 0;
    bool paintedByOwner_ = false;
};

}  // namespace quorvalen
