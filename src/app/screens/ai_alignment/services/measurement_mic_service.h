#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantMap>
#include <memory>

#include "core/channels/method_channel.h"
#include "screens/ai_alignment/models/mic_option.h"

namespace quorvalen {

// Talks to the platform's microphone handler on "quorvalen/measurement_mic". Without a handler,
// or when the platform reports an error, a selection is the empty one.
class MeasurementMicService {
public:
    static constexpr const char* kChannelName = "quorvalen/measurement_mic";

    explicit MeasurementMicService(std::shared_ptr<platform::MethodChannels> channels);

    QCoro::Task<MicSelection> select(MicOption option) const;
    QCoro::Task<MicSelection> selectBack() const;
    // The platform's microphone options; this system's platforms offer none.
    QCoro::Task<QList<MicOption>> list() const;

    static MicSelection selectionFromReply(const QVariantMap& reply);

private:
    QCoro::Task<MicSelection> call(QString method, QVariant arguments) const;

    MethodChannel channel_;
};

}  // namespace quorvalen
