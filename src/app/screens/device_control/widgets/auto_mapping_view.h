#pragma once

#include <QPointer>
#include <QScrollArea>
#include <memory>
#include <vector>

#include "core/time/scheduler.h"

class QLabel;
class QPushButton;

namespace quorvalen {

class AutoApplyController;
class FramedCard;
class ViaMappingCard;

// The automatic mode's mapping of plan ways to processor channels: a card per way with its
// channel chips, the refusal and warnings cards, and the start button ("dc_auto_build_steps").
// Built for one plan; refresh() follows the controller's mapping in place.
class MappingView : public QScrollArea {
    Q_OBJECT
public:
    MappingView(std::shared_ptr<AutoApplyController> controller, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    std::shared_ptr<AutoApplyController> controller_;
    QLabel* title_;
    QLabel* text_;
    std::vector<ViaMappingCard*> cards_;
    FramedCard* refusal_ = nullptr;
    QLabel* refusalTitle_ = nullptr;
    QLabel* refusalNote_ = nullptr;
    FramedCard* warnings_ = nullptr;
    QLabel* warningsTitle_ = nullptr;
    QLabel* warningsList_ = nullptr;
    QPushButton* start_;
};

}  // namespace quorvalen
