#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace quorvalen::platform {

// The cloud project the authentication and document plug-ins speak to.
struct CloudOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;
    // "host:port" of a local emulator to use in place of the service; empty for the service.
    QString authEmulatorHost;
    QString firestoreEmulatorHost;
};

// Starts the cloud services with the project's options. A refusal (incomplete options, an
// emulator host that is not on this machine) throws std::runtime_error.
class CloudCore {
public:
    virtual ~CloudCore() = default;
    virtual QCoro::Task<void> initializeApp(CloudOptions options) = 0;
    virtual bool isInitialized() const = 0;
};

}  // namespace quorvalen::platform
