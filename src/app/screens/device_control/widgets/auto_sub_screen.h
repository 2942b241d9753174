#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/time/scheduler.h"

class QVBoxLayout;

namespace quorvalen {

class AutoApplyController;

// The processor screen's automatic mode over the host's controller, which it neither creates nor
// disposes: the no-plan, mapping, steps or done view for the controller's state, rebuilt on each
// notification. It loads the controller when created and, once a plan was applied and every step
// passed, asks for the rating once per showing and has the controller report the outcome.
class AutoSubScreen : public QWidget {
    Q_OBJECT
public:
    AutoSubScreen(std::shared_ptr<AutoApplyController> controller, Scheduler& scheduler, QWidget* parent = nullptr);
    ~AutoSubScreen() override;

    bool outcomeAsked() const { return outcomeAsked_; }

signals:
    // After each rebuild.
    void refreshed();

protected:
    void changeEvent(QEvent* event) override;

private:
    enum class Shown { none, noPlan, mapping, steps };
    void onNotified();
    void refresh();
    void askForTheOutcome();

    std::shared_ptr<AutoApplyController> controller_;
    Scheduler& scheduler_;
    QVBoxLayout* layout_;
    QPointer<QWidget> view_;
    Shown shown_ = Shown::none;
    std::string shownPlan_;
    bool outcomeAsked_ = false;
    QMetaObject::Connection listening_;
    TimerHandle askTimer_;
};

}  // namespace quorvalen
