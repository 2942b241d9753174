#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/time/scheduler.h"

namespace quorvalen {

class ProcessorConnection;

// The panel the floating button opens over the current page: the processor search over the
// app-wide connection while no processor is connected.
class ProcessorQuickPanel : public QWidget {
    Q_OBJECT
public:
    ProcessorQuickPanel(std::shared_ptr<ProcessorConnection> connection, Scheduler& scheduler,
                        std::function<void()> close, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<ProcessorConnection> connection_;
};

}  // namespace quorvalen
