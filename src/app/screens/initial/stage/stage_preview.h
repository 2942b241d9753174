#pragma once

#include <QWidget>

#include "core/time/scheduler.h"
#include "screens/initial/stage/stage_entry.h"

namespace quorvalen {

struct QuorvalenTheme;
class StagePreviewPainter;

// The framed panel holding a card's animated drawing and its clock. Frozen, it shows one still
// frame at 2600 ms and runs no ticker; unfrozen, the clock restarts from 0.
class StagePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFrozenTime = 2600;

    StagePreview(Scheduler& scheduler, StageEntryKind kind, QWidget* parent = nullptr);
    ~StagePreview() override;

    void setKind(StageEntryKind kind);
    void setKivoPlaying(bool playing);
    void setFrozen(bool frozen);

    StageEntryKind kind() const { return kind_; }
    bool frozen() const { return frozen_; }
    bool kivoPlaying() const { return kivoPlaying_; }
    bool ticking() const { return ticker_.active() || pacedRunning_; }
    // Where the owner paces the frames (with the room's), the preview runs no ticker: ownerFrame moves its clock.
    void setPacedByOwner(bool paced);
    void ownerFrame();
    double time() const { return time_; }
    std::unique_ptr<StagePreviewPainter> painterAt(const QuorvalenTheme& theme, double time) const;

    // The panel and drawing into a box, as the widget paints itself.
    static void paintPanel(QPainter& painter, const QRectF& box, const StagePreviewPainter& drawing,
                           const QuorvalenTheme& theme);

signals:
    // The drawing's time moved (every frame while running).
    void timeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncTicker();
    void ownerFrameNow();

    Scheduler& scheduler_;
    StageEntryKind kind_;
    bool kivoPlaying_ = false;
    bool frozen_ = true;
    double time_ = kFrozenTime;
    Millis startedAt_{0};
    TimerHandle ticker_;
    bool pacedByOwner_ = false;
    bool pacedRunning_ = false;
};

}  // namespace quorvalen
