#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/async/listenable_value.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

namespace quorvalen {

class DeckSeekController;
class ScratchController;

// Turns one finger's movement over the child into scratch rates while the deck's scratch is armed;
// rates come from the events' own time stamps.
class ScratchLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidthSeconds = 11;

    ScratchLayer(ScratchController& scratch, QWidget* child, QWidget* parent = nullptr);
    ~ScratchLayer() override;
    bool scratching() const { return activePointer_.has_value(); }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The mouse is pointer -1.
    static constexpr int kMouse = -1;
    void rebuild();
    void down(int pointer, double x, qulonglong time);
    void moved(int pointer, double x, qulonglong time);
    void up(int pointer);
    void end();

    QPointer<ScratchController> scratch_;
    QWidget* child_;
    std::optional<int> activePointer_;
    std::optional<qulonglong> lastTime_;
    double lastX_ = 0;
};

// The deck's lane: a border in the deck's colour while scratch is armed, over a scratch layer.
class ScratchLane : public QWidget {
    Q_OBJECT
public:
    ScratchLane(ScratchController& scratch, QWidget* content, QWidget* parent = nullptr);
    ScratchLayer* layer() const { return layer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ScratchLayer* layer_;
    QWidget* border_;
};

// The deck's track overview strip: a tap jumps on a stopped deck, a long press also on a playing
// one; the elapsed clock sits at its left.
class DeckOverviewTouch : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kLongPress{500};

    DeckOverviewTouch(DeckSeekController& seek, ListenableValue<KivoWavePositions>& positions, Scheduler& scheduler,
                      QWidget* child, QWidget* parent = nullptr);
    ~DeckOverviewTouch() override;

    static QString elapsedKey(DeckId deck);
    static QString clock(int seconds);
    QLabel* elapsed() const { return elapsed_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    double fractionAt(double x) const;
    void refreshClock();
    void refreshAccess();

    DeckSeekController& seek_;
    ListenableValue<KivoWavePositions>& positions_;
    Scheduler& scheduler_;
    QWidget* child_;
    QLabel* elapsed_;
    TimerHandle longPress_;
    std::optional<double> pressX_;
    bool dragging_ = false;
    bool held_ = false;
    int positionsKey_ = 0;
    int snapshotsKey_ = 0;
};

// The lane's drag surface: a sideways drag on a stopped deck scrubs relative to where it started.
class DeckSeekLane : public QWidget {
    Q_OBJECT
public:
    DeckSeekLane(DeckSeekController& seek, double spanSeconds, ScratchLane* lane, DeckOverviewTouch* strip = nullptr,
                 QWidget* parent = nullptr);
    double secondsPerPixel() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DeckSeekController& seek_;
    double span_;
    ScratchLane* lane_;
    DeckOverviewTouch* strip_;
    double dragOffset_ = 0;
    std::optional<double> lastX_;
};

}  // namespace quorvalen
