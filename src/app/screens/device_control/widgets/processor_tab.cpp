/*
 * Gives processor tabs their scrolling column, their refresh on controller changes and their ways
 * of sending writes. A derived tab calls start() once its widgets exist; from then on controller,
 * palette and parent changes lead to refresh() whenever a theme is found. sendEdit() records each
 * write in edits_, and shown() reads that record so a refresh in the meantime keeps the user's
 * target.
 */
#include "screens/device_control/widgets/processor_tab.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "screens/device_control/services/device_control_controller.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

namespace {
QCoro::Task<void> settle(QCoro::Task<WriteOutcome> write) { co_await std::move(write); }

QCoro::Task<bool> answer(bool value) { co_return value; }

QString fixed(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // A value that rounds to zero reads as zero, not "-0.0".
    if (text.toDouble() == 0 && text.startsWith(QLatin1Char('-'))) text.remove(0, 1);
    return text;
}
}  // namespace

ProcessorTab::ProcessorTab(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler, QWidget* parent)
    : QScrollArea(parent), controller_(std::move(controller)), scheduler_(scheduler), content_(new QWidget) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(12);
    viewport()->setAutoFillBackground(false);
    setWidget(content_);
    // setWidget turns the fill on.
    content_->setAutoFillBackground(false);
    connect(controller_.get(), &DeviceControlController::changed, this, [this] {
        // started_ keeps a notification from reaching the pure virtual refresh() before the
        // derived constructor is ready.
        if (started_ && findThemeData(this)) refresh();
    });
}

void ProcessorTab::start() {
    started_ = true;
    // Outside the application's root there is no theme yet: the tab fills in once placed.
    if (findThemeData(this)) refresh();
}

void ProcessorTab::send(QCoro::Task<WriteOutcome> write) { detach(settle(std::move(write)), "processor_tab"); }

// Two quick steps to 1.0 and 1.5 get generations 1 and 2 with two writes in flight. The first is
// then refused a resend, its return leaves one in flight, and shown() keeps giving 1.5 until the
// second returns and refreshes.
void ProcessorTab::sendEdit(const QString& key, double target,
                            const std::function<QCoro::Task<WriteOutcome>(MayResend)>& write) {
    Edit& edit = (*edits_)[key];
    ++edit.inFlight;
    edit.target = target;
    const int generation = ++edit.generation;
    // Shared ownership lets the bookkeeping outlive the tab, since a write may finish after the
    // tab is gone.
    std::shared_ptr<std::map<QString, Edit>> edits = edits_;
    MayResend newest = [edits, key, generation] { return answer((*edits)[key].generation == generation); };
    QPointer<ProcessorTab> self(this);
    // Started only after the edit is recorded, so a refresh triggered while it starts already
    // shows the new target.
    auto running = write(std::move(newest));
    detach(
        [](QCoro::Task<WriteOutcome> running, std::shared_ptr<std::map<QString, Edit>> edits, QString key,
           QPointer<ProcessorTab> self) -> QCoro::Task<void> {
            co_await std::move(running);
            Edit& edit = (*edits)[key];
            edit.inFlight = std::max(0, edit.inFlight - 1);
            // The last one back: show what the processor holds now.
            if (edit.inFlight == 0 && self && self->started_) self->refresh();
        }(std::move(running), edits, key, self),
        "processor_tab");
}

double ProcessorTab::shown(const QString& key, double snapshotValue) const {
    const auto it = edits_->find(key);
    return it != edits_->end() && it->second.inFlight > 0 ? it->second.target : snapshotValue;
}

void ProcessorTab::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (started_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) &&
        findThemeData(this))
        refresh();
}

QString signedGainText(double db) {
    const QString number = fixed(db, 1);
    // The sign is judged on the rounded text: -0.04 becomes "0.0" and so reads "+0.0 dB".
    return (number.startsWith(QLatin1Char('-')) ? QString() : QStringLiteral("+")) + number + QStringLiteral(" dB");
}

QString gainText(double db) { return fixed(db, 1) + QStringLiteral(" dB"); }

QString delayText(double ms) { return fixed(ms, 2) + QStringLiteral(" ms"); }

}  // namespace quorvalen
