#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"

namespace quorvalen {

namespace platform {
class MethodChannels;
}

// The application's side of one named channel. A missing channel registry or handler, and a reply
// that does not come within the time-out, are outcomes, not errors: the caller takes its neutral value.
class MethodChannel {
public:
    enum class Outcome { reply, platformError, noHandler, timedOut };
    struct Result {
        Outcome outcome = Outcome::noHandler;
        QVariant value;  // the reply; null when the handler answered nothing
        QString errorCode;
        QString errorMessage;
        QVariant errorDetails;
    };

    // Without a scheduler and a time-out a call waits for its reply as long as it takes.
    MethodChannel(QString name, std::shared_ptr<platform::MethodChannels> channels, Scheduler* scheduler = nullptr,
                  std::optional<Millis> timeout = std::nullopt);

    const QString& name() const { return name_; }
    QCoro::Task<Result> invoke(QString method, QVariant arguments = {}) const;

private:
    QString name_;
    std::shared_ptr<platform::MethodChannels> channels_;
    Scheduler* scheduler_;
    std::optional<Millis> timeout_;
};

}  // namespace quorvalen
