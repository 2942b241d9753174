/*
 * Checks how cloud options turn into service addresses. With no emulator named, the public Google
 * endpoints are used; an emulator host is accepted only if it is this machine with a port, and is
 * then reached over plain http. Anything else throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "cloud_core/cloud_app.h"

namespace quorvalen::plugins {
namespace {

platform::CloudOptions optionsWith(const QString& authEmulator, const QString& firestoreEmulator = {}) {
    platform::CloudOptions options;
    // The blanks around the key are there to show that it gets trimmed.
    options.apiKey = " key ";
    options.projectId = "demo-quorvalen";
    options.authEmulatorHost = authEmulator;
    options.firestoreEmulatorHost = firestoreEmulator;
    return options;
}

TEST(CloudEndpointsTest, ThePublicServicesOrEmulatorsOnThisMachine) {
    const CloudEndpoints services = cloudEndpointsFor(optionsWith({}));
    EXPECT_EQ(services.apiKey, "key");
    EXPECT_EQ(services.identityToolkit, QUrl("https://identitytoolkit.googleapis.com"));
    EXPECT_EQ(services.secureToken, QUrl("https://securetoken.googleapis.com"));
    EXPECT_EQ(services.firestore, QUrl("https://firestore.googleapis.com"));

    struct Case {
        const char* host;
        const char* identity;
    } accepted[] = {
        {"127.0.0.1:9099", "http://127.0.0.1:9099/identitytoolkit.googleapis.com"},
        {" localhost:9099 ", "http://localhost:9099/identitytoolkit.googleapis.com"},
        {"[::1]:9099", "http://[::1]:9099/identitytoolkit.googleapis.com"},
    };
    for (const Case& c : accepted) {
        // The same host serves both emulator options.
        const CloudEndpoints emulated = cloudEndpointsFor(optionsWith(c.host, c.host));
        EXPECT_EQ(emulated.identityToolkit.toString(), c.identity) << c.host;
        EXPECT_TRUE(emulated.secureToken.toString().endsWith("/securetoken.googleapis.com")) << c.host;
        EXPECT_EQ(emulated.firestore.scheme(), "http") << c.host;
        EXPECT_EQ(emulated.firestore.port(), 9099) << c.host;
    }
    // In order: another machine's address, no port, another machine's name, a user part, a path,
    // and a name that merely begins like the loopback address.
    for (const char* refused : {"192.0.2.7:9099", "127.0.0.1", "emulator.example:9099", "user@127.0.0.1:9099",
                                "127.0.0.1:9099/v1", "127.0.0.1.example:9099"}) {
        EXPECT_THROW(cloudEndpointsFor(optionsWith(refused)), std::runtime_error) << refused;
        // Given as the Firestore host alone, so each option is shown to be checked by itself.
        EXPECT_THROW(cloudEndpointsFor(optionsWith({}, refused)), std::runtime_error) << refused;
    }
    platform::CloudOptions keyless = optionsWith({});
    // A key of blanks is empty once trimmed, and counts as missing.
    keyless.apiKey = " ";
    EXPECT_THROW(cloudEndpointsFor(keyless), std::runtime_error);
}

}  // namespace
}  // namespace quorvalen::plugins
