#pragma once

#include <QWidget>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/level_setup_window.h"

class QGraphicsDropShadowEffect;

namespace quorvalen {

class FrameAnimation;
class NeonLogo;

// The outline of the target window over the meter: glowing while the level is inside.
class WindowFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kChange{200};

    explicit WindowFrame(Scheduler& scheduler, QWidget* parent = nullptr);
    void setInWindow(bool inWindow);
    bool isInWindow() const { return inWindow_; }
    // 0 outside, 1 inside; between while it changes.
    double glow() const;
    double strokeWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    FrameAnimation* change_;
    QGraphicsDropShadowEffect* halo_;
    bool inWindow_ = false;
};

// The neon logo lit by the level, with the target window drawn over it.
class LevelMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 360;
    static constexpr int kMaxLandscapeLogoHeight = 48;

    explicit LevelMeter(Scheduler& scheduler, QWidget* parent = nullptr);
    void setInputs(const LevelSetupWindow& window, std::optional<double> level, bool clipped, bool inWindow);

    NeonLogo* logo() const { return logo_; }
    WindowFrame* frame() const { return frame_; }
    bool isHot() const { return hot_; }
    bool isWeak() const { return weak_; }
    // The logo's width for the offered width and the screen's orientation.
    static int meterWidth(int available, bool landscape);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    bool landscape() const;

    NeonLogo* logo_;
    WindowFrame* frame_;
    LevelSetupWindow window_;
    bool hot_ = false;
    bool weak_ = false;
};

}  // namespace quorvalen
