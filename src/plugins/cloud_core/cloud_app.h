#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "platform/cloud_core.h"

namespace quorvalen::plugins {

// Where the cloud plug-ins send their requests, with the project's key.
struct CloudEndpoints {
    QString apiKey;
    QString projectId;
    QUrl identityToolkit;
    QUrl secureToken;
    QUrl firestore;
};

// The public services, or the local emulators the options name. An incomplete key or project,
// or an emulator host that is not a loopback "host:port", throws std::runtime_error.
CloudEndpoints cloudEndpointsFor(const platform::CloudOptions& options);

// The one cloud project of the process. The authentication and document plug-ins read its
// endpoints; the cloud core plug-in initialises it once.
class CloudApp final : public platform::CloudCore {
public:
    using Initializer = std::function<QCoro::Task<void>()>;

    static std::shared_ptr<CloudApp> defaultApp();

    // Sets the endpoints, then runs every registered initializer in order.
    QCoro::Task<void> initializeApp(platform::CloudOptions options) override;
    bool isInitialized() const override { return endpoints_.has_value(); }
    const std::optional<CloudEndpoints>& endpoints() const { return endpoints_; }

    // Work a plug-in does once the project is known (restoring a kept session, ...).
    void addInitializer(Initializer initializer) { initializers_.append(std::move(initializer)); }

private:
    std::optional<CloudEndpoints> endpoints_;
    QList<Initializer> initializers_;
};

}  // namespace quorvalen::plugins
