// "cloud_options.json": the options, the backend and privacy-policy links and the endpoints they
// give. A link is https with a host or nothing; emulator endpoints are on a loopback host.
#include <QHostAddress>
#include <QUrl>
#include <stdexcept>

#include "cloud_core/cloud_app.h"
#include "fuzz_support.h"
#include "services/cloud_options.h"

using namespace quorvalen;

namespace {

void checkLink(const QString& link) {
    if (link.isEmpty()) return;
    const QUrl url(link);
    fuzz::check(url.scheme() == "https" && !url.host().isEmpty(), "a link that is not https with a host");
}

bool loopback(const QUrl& url) {
    const QString host = url.host();
    return host == "localhost" || QHostAddress(host).isLoopback();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    // The readers take a path, so the input is written to a file first and all three read that
    // same file.
    const QString path = fuzz::folderWithInput(QStringLiteral("cloud_options.json"), data, size) + "/cloud_options.json";
    const DefaultFirebaseOptions options = DefaultFirebaseOptions::fromFile(path);
    options.isConfigured();
    checkLink(backendBaseUrlFromFile(path));
    checkLink(privacyPolicyUrlFromFile(path));
    // Options may be refused with a runtime_error. The link checks stay outside, so they get no
    // such allowance.
    try {
        const plugins::CloudEndpoints endpoints = plugins::cloudEndpointsFor(options);
        // A host of spaces counts as unset, and its endpoints are then not held to loopback. The
        // Auth host governs two endpoints, the Firestore host one.
        if (!options.authEmulatorHost.trimmed().isEmpty()) {
            fuzz::check(loopback(endpoints.identityToolkit), "an Auth emulator endpoint off the loopback host");
            fuzz::check(loopback(endpoints.secureToken), "a token emulator endpoint off the loopback host");
        }
        if (!options.firestoreEmulatorHost.trimmed().isEmpty())
            fuzz::check(loopback(endpoints.firestore), "a document emulator endpoint off the loopback host");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
