#include "core/async/detach.h"

#include <QDebug>

#include "core/async/capture_cancelled.h"

namespace quorvalen {

namespace {
QCoro::Task<void> guarded(QCoro::Task<void> task, std::string tag) {
    try {
        co_await std::move(task);
    } catch (const CaptureCancelled&) {
    } catch (const std::exception& error) {
        qWarning().noquote() << QString::fromStdString(tag) + ": " + QString::fromUtf8(error.what());
    } catch (...) {
        qWarning().noquote() << QString::fromStdString(tag) + ": unknown error";
    }
}
}  // namespace

void detach(QCoro::Task<void> task, std::string tag) {
    // QCoro tasks start eagerly and run to completion when the handle is dropped.
    auto running = guarded(std::move(task), std::move(tag));
    (void)running;
}

}  // namespace quorvalen
