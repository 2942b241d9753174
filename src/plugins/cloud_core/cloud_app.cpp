/*
 * Turns the cloud options into service URLs and holds them for the process. cloudEndpointsFor
 * checks the options and picks public or emulator addresses; initializeApp stores them once and
 * awaits the registered initializers one after another. Plug-ins must add theirs before that call,
 * as a later one is not run.
 */
#include "cloud_core/cloud_app.h"

#include <QHostAddress>
#include <stdexcept>

namespace quorvalen::plugins {
namespace {

// "http://host:port" of an emulator on this machine; the plain connection carries passwords and
// tokens, so only a loopback host is taken.
QUrl emulatorBase(const QString& hostAndPort) {
    const QUrl url = QUrl::fromUserInput("http://" + hostAndPort.trimmed());
    const QString host = url.host();
    const QHostAddress address(host);
    const bool loopback = host.compare("localhost", Qt::CaseInsensitive) == 0 || address.isLoopback();
    // A missing port reads as -1. Even a trailing slash counts as a path, so "localhost:9099"
    // passes and "localhost:9099/" throws.
    if (!url.isValid() || url.port() <= 0 || !loopback || !url.path().isEmpty() || !url.userInfo().isEmpty())
        throw std::runtime_error("emulator host is not a loopback host:port");
    QUrl base;
    base.setScheme("http");
    base.setHost(host);
    base.setPort(url.port());
    return base;
}

QUrl withPath(QUrl base, const QString& path) {
    base.setPath(path);
    return base;
}

}  // namespace

CloudEndpoints cloudEndpointsFor(const platform::CloudOptions& options) {
    if (options.apiKey.trimmed().isEmpty() || options.projectId.trimmed().isEmpty())
        throw std::runtime_error("the cloud options have no API key or project id");
    CloudEndpoints endpoints;
    endpoints.apiKey = options.apiKey.trimmed();
    endpoints.projectId = options.projectId.trimmed();
    if (options.authEmulatorHost.trimmed().isEmpty()) {
        endpoints.identityToolkit = QUrl("https://identitytoolkit.googleapis.com");
        endpoints.secureToken = QUrl("https://securetoken.googleapis.com");
    } else {
        const QUrl base = emulatorBase(options.authEmulatorHost);
        endpoints.identityToolkit = withPath(base, "/identitytoolkit.googleapis.com");
        endpoints.secureToken = withPath(base, "/securetoken.googleapis.com");
    }
    endpoints.firestore = options.firestoreEmulatorHost.trimmed().isEmpty()
                              ? QUrl("https://firestore.googleapis.com")
                              : emulatorBase(options.firestoreEmulatorHost);
    return endpoints;
}

std::shared_ptr<CloudApp> CloudApp::defaultApp() {
    static const std::shared_ptr<CloudApp> app = std::make_shared<CloudApp>();
    return app;
}

QCoro::Task<void> CloudApp::initializeApp(platform::CloudOptions options) {
    if (endpoints_) throw std::runtime_error("the cloud app is already initialised");
    // If the options are refused, this throws before the assignment, and the app can still be
    // initialised with others.
    endpoints_ = cloudEndpointsFor(options);
    // A copy, so an initializer added during an await cannot disturb the loop. One that throws
    // stops those after it, while the endpoints stay set.
    const QList<Initializer> initializers = initializers_;
    for (const Initializer& initializer : initializers) co_await initializer();
}

}  // namespace quorvalen::plugins
