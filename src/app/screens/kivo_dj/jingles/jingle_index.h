#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "screens/kivo_dj/jingles/jingle_record.h"

namespace quorvalen {

// The contents of "jingles.json": the catalog and the version that last wrote the built-in files.
struct JingleIndex {
    std::optional<QString> appVersion;
    JingleSnapshot snapshot;
};

// Reads the index document; every fault is a JingleFormatError with the first fault's message.
JingleIndex decodeJingleIndex(const nlohmann::json& document);
// Compact UTF-8 JSON, keys in the written order; "appVersion" only when set.
QByteArray encodeJingleIndex(const JingleSnapshot& snapshot, const std::optional<QString>& appVersion);

}  // namespace quorvalen
