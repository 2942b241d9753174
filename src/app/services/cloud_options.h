#pragma once

#include <QString>

#include "platform/cloud_core.h"

namespace quorvalen {

// The cloud project's options. They are deployment configuration ("cloud_options.json" in the
// data folder), never part of the code; with none configured the application runs without
// sign-in and announcements. Emulator hosts serve test set-ups only.
struct DefaultFirebaseOptions : platform::CloudOptions {
    // Values the cloud-configuration step has not filled carry this marker.
    static constexpr const char* kPlaceholderMarker = "REPLACE_WITH_";

    // True when none of API key, app id, sender id and project id is a placeholder.
    bool isConfigured() const;
    static bool isPlaceholder(const QString& value);

    // Reads the JSON file; a missing or unreadable file gives empty (unconfigured) options.
    static DefaultFirebaseOptions fromFile(const QString& path);
    // The options the module starts with: the deployment's file when it is there, else the local
    // cloud's file named by kLocalCloudVariable, taken only when it names an Auth emulator.
    static DefaultFirebaseOptions forModule(const QString& deploymentPath);

    static constexpr const char* kLocalCloudVariable = "QUORVALEN_LOCAL_CLOUD_OPTIONS";
};

// The backend's default base URL from the same file ("backendBaseUrl"): empty when the file has
// none or it is not an https URL with a host.
QString backendBaseUrlFromFile(const QString& path);
// The base URL of the local alignment service that run.sh starts, from its "host:port": plain http,
// accepted only for a loopback host; empty otherwise.
QString localAlignmentServiceUrl(const QString& hostAndPort);
// The maker's privacy-policy page from the same file ("privacyPolicyUrl"), under the same rule.
QString privacyPolicyUrlFromFile(const QString& path);

}  // namespace quorvalen
