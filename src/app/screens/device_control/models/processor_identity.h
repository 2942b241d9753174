#pragma once

#include <QString>
#include <optional>

namespace quorvalen {

// Who the connected processor is: its radio identifier and what its Device Information service gave.
struct ProcessorIdentity {
    QString remoteId;
    std::optional<QString> deviceModel;
    std::optional<QString> serial;
    std::optional<QString> firmware;
};

}  // namespace quorvalen
