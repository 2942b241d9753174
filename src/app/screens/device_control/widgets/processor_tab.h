#pragma once

#include <QCoro/QCoroTask>
#include <QScrollArea>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/time/scheduler.h"
#include "screens/device_control/models/write_outcome.h"

class QVBoxLayout;

namespace quorvalen {

class DeviceControlController;

// A manual processor tab: a vertically scrolling column that rebuilds in place from the controller
// on every notification. Shown only while the controller holds a snapshot; without one it is empty.
class ProcessorTab : public QScrollArea {
    Q_OBJECT
public:
    ProcessorTab(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler, QWidget* parent = nullptr);

    DeviceControlController& controller() const { return *controller_; }

protected:
    // Brings the widgets in line with the controller.
    virtual void refresh() = 0;
    // Called at the end of the derived constructor: from here on the tab follows the controller.
    void start();
    // Runs a write nobody awaits; its outcome shows through the controller's state.
    void send(QCoro::Task<WriteOutcome> write);
    // Asked before a write attempts again: true while it is the newest write of its parameter.
    using MayResend = std::function<QCoro::Task<bool>()>;
    // Sends a write of one parameter (key "delay/0" and so on). While writes of it are on the way the
    // tab shows the newest target (shown()), and a write overtaken by a newer one is not sent again,
    // so steps that follow each other quickly never fall back to an older value.
    void sendEdit(const QString& key, double target, const std::function<QCoro::Task<WriteOutcome>(MayResend)>& write);
    double shown(const QString& key, double snapshotValue) const;
    QWidget* content() const { return content_; }
    QVBoxLayout* column() const { return column_; }
    Scheduler& scheduler() const { return scheduler_; }
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<DeviceControlController> controller_;
    Scheduler& scheduler_;
    QWidget* content_;
    QVBoxLayout* column_;
    bool started_ = false;
    struct Edit {
        int generation = 0;
        int inFlight = 0;
        double target = 0;
    };
    std::shared_ptr<std::map<QString, Edit>> edits_ = std::make_shared<std::map<QString, Edit>>();
};

// Grows or shrinks a list of per-channel widgets to count, making new ones with make(index).
template <typename Item, typename Make>
void fitCount(std::vector<Item*>& items, size_t count, Make make) {
    while (items.size() > count) {
        delete items.back();
        items.pop_back();
    }
    while (items.size() < count) items.push_back(make(int(items.size())));
}

// "+4.5 dB", "+0.0 dB", "-12.0 dB".
QString signedGainText(double db);
// "-12.5 dB", "0.0 dB".
QString gainText(double db);
// "1.25 ms".
QString delayText(double ms);

}  // namespace quorvalen
