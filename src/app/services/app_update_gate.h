#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace quorvalen {

// A required-update lock: the build the application must reach and where to get it.
struct RequiredUpdate {
    int minimumBuild = 0;
    QString storeLink;
};

// The required-update gate. Observable: notifies on every change.
class AppUpdateGate : public QObject {
    Q_OBJECT
public:
    virtual std::optional<RequiredUpdate> requiredUpdate() const = 0;
    // Asks the server again whether this build must or should be updated.
    virtual QCoro::Task<void> refresh() = 0;
    // The first server question after start-up; returns at once.
    virtual void start() = 0;

signals:
    void changed();
};

// The gate while no update service is available: always open.
class OpenUpdateGate : public AppUpdateGate {
    Q_OBJECT
public:
    std::optional<RequiredUpdate> requiredUpdate() const override { return std::nullopt; }
    QCoro::Task<void> refresh() override;
    void start() override {}
};

// The process-wide gate, read by the identity HTTP client; null before start-up opened it.
std::shared_ptr<AppUpdateGate>& appUpdateGate();

}  // namespace quorvalen
