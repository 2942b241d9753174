#pragma once

#include <QCoro/QCoroTask>
#include <QVariant>
#include <memory>
#include <optional>

#include "core/channels/method_channel.h"

namespace quorvalen {

// The device's media volume as the platform reports it.
struct PhoneVolumeReading {
    double level = 0.0;           // 0..1 as reported
    std::optional<int> maxStep;   // none for a plain level
    friend bool operator==(const PhoneVolumeReading&, const PhoneVolumeReading&) = default;
};

// Reads and raises the media volume through the platform's handler on "quorvalen/phone_volume".
// No handler, no answer within 300 ms, a fixed volume or an answer it cannot read give none.
class PhoneVolume {
public:
    static constexpr const char* kChannelName = "quorvalen/phone_volume";
    static constexpr Millis kTimeout{300};

    PhoneVolume(std::shared_ptr<platform::MethodChannels> channels, Scheduler& scheduler);

    QCoro::Task<std::optional<PhoneVolumeReading>> read() const;
    QCoro::Task<std::optional<PhoneVolumeReading>> raiseTo(int step) const;

    static std::optional<PhoneVolumeReading> readingFromAnswer(const QVariant& answer);

private:
    QCoro::Task<std::optional<PhoneVolumeReading>> call(QString method, QVariant arguments) const;

    MethodChannel channel_;
};

}  // namespace quorvalen
