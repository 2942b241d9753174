#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace quorvalen {

struct ProcessorIdentity;

// The connected processor's input equalizer: band centre frequencies and gains as last read,
// in band order.
struct InputEqualizerContext {
    std::vector<int> bandsHz;
    std::vector<int> gainsTenths;

    nlohmann::ordered_json toJson() const;
};

// The connected processor as the session request describes it.
struct ProcessorContext {
    QString bleId;
    std::optional<QString> model;
    std::optional<QString> serial;
    std::optional<QString> firmware;
    std::optional<InputEqualizerContext> inputEqualizer;

    static ProcessorContext fromIdentity(const ProcessorIdentity& identity,
                                         std::optional<InputEqualizerContext> inputEqualizer);
    // Keys only for what is known.
    nlohmann::ordered_json toJson() const;
};

// The installation sent with a new alignment session.
struct SessionContext {
    QString appVersion;  // version name "+" build number
    QString platform;
    QString deviceModel;
    std::optional<ProcessorContext> processor;

    SessionContext withProcessor(ProcessorContext processorContext) const;
    nlohmann::ordered_json toJson() const;
};

class SessionContextService {
public:
    // The installation's part (no processor) from the package and device information; fails when
    // the package information cannot be read.
    static QCoro::Task<SessionContext> load();
};

}  // namespace quorvalen
