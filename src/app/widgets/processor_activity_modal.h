#pragma once

#include <QWidget>

#include "core/time/scheduler.h"
#include "services/processor_activity.h"

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QScrollArea;

namespace quorvalen {

class AiHeadToDspPainter;
class FrameAnimation;

// The card of the activity layer: the drawing and, once asked for, the explanation block.
class ActivityCard : public QWidget {
    Q_OBJECT
public:
    ActivityCard(FrameAnimation* flow, QWidget* explanation, QWidget* parent = nullptr);
    AiHeadToDspPainter* drawing() const { return drawing_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AiHeadToDspPainter* drawing_;
};

// The layer over every route while the processor is being written: a scrim that takes every
// pointer event and the card. Empty and hidden (input goes through) while the signal is down.
class ProcessorActivityLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kFlowPeriod{2400};
    static constexpr Millis kFadeIn{180};

    explicit ProcessorActivityLayer(Scheduler& scheduler, ProcessorActivity& activity = ProcessorActivity::instance(),
                                    QWidget* parent = nullptr);
    ~ProcessorActivityLayer() override;

    bool explaining() const { return explaining_; }
    bool wayOutTaken() const { return wayOutTaken_; }
    FrameAnimation& flow() const { return *flow_; }
    double opacity() const;
    ActivityCard* card() const { return card_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

private:
    void onActivity();
    void explain();
    void take(const ProcessorActivityWayOutPtr& wayOut);
    void rebuildExplanation();
    void applyFade();
    void applyTheme();

    ProcessorActivity& activity_;
    FrameAnimation* flow_;
    FrameAnimation* fade_;
    QGraphicsOpacityEffect* fadeEffect_ = nullptr;
    QScrollArea* scroll_;
    QWidget* explanation_;
    QLabel* message_;
    QLabel* reason_;
    QPushButton* wayOutButton_;
    QLabel* takenNote_;
    ActivityCard* card_;
    bool explaining_ = false;
    bool wayOutTaken_ = false;
};

}  // namespace quorvalen
