#pragma once

#include <QWidget>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/alignment_frames.h"

class QLabel;

namespace quorvalen {

class NeonLogo;

// The live microphone meter of a running capture: the neon logo lit by the gated level.
class TolvarNeonMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 360;

    // What the logo shows for a frame, or for none.
    struct Reading {
        double share = 0.0;
        bool hot = false;
        bool weak = false;
    };
    static Reading readingOf(const std::optional<AlignmentLevelFrame>& frame);

    explicit TolvarNeonMeter(Scheduler& scheduler, QWidget* parent = nullptr);
    void setFrame(const std::optional<AlignmentLevelFrame>& frame);
    NeonLogo* logo() const { return logo_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QLabel* label_;
    NeonLogo* logo_;
};

}  // namespace quorvalen
