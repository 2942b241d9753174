#pragma once

#include <QMetaType>
#include <optional>

namespace quorvalen {

struct TransferFunctionData;

// One item of an engine's delay-estimate stream.
struct DelayEstimate {
    std::optional<double> delaySeconds;
    std::optional<int> epoch;

    static DelayEstimate fromTransferFunction(const TransferFunctionData& frame);
    friend bool operator==(const DelayEstimate&, const DelayEstimate&) = default;
};

}  // namespace quorvalen

Q_DECLARE_METATYPE(quorvalen::DelayEstimate)
