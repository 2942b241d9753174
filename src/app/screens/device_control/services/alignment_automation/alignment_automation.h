#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "core/async/capture_signal.h"
#include "screens/ai_alignment/models/output_gain_mode.h"
#include "screens/device_control/models/alignment_plan.h"
#include "screens/device_control/services/alignment_automation/alignment_mute_session.h"
#include "screens/device_control/services/alignment_automation/automation_result.h"
#include "screens/device_control/services/device_control_controller.h"

namespace quorvalen {

// Everything the guided alignment does to the connected processor while a session runs. Operations
// report an AutomationResult; only cancellation (CaptureCancelled) is thrown. Create with
// std::make_shared: running operations keep the automation alive.
class AlignmentAutomation : public std::enable_shared_from_this<AlignmentAutomation> {
public:
    using Signal = std::shared_ptr<const CaptureSignal>;
    using ViaLabel = std::function<QString(const QString&)>;
    // Channel to polarity, inverted true.
    using PolarityRecord = std::map<int, bool>;

    explicit AlignmentAutomation(std::shared_ptr<DeviceControlController> controller);

    const std::shared_ptr<DeviceControlController>& controller() const { return controller_; }
    const std::shared_ptr<AlignmentMuteSession>& muteSession() const { return muteSession_; }
    void setMuteSession(std::shared_ptr<AlignmentMuteSession> session) { muteSession_ = std::move(session); }

    bool isReady() const;
    // The Sarvik profile when none is known.
    const ProcessorProfile& profile() const;
    // Clamped to -53..0 dB, then rounded to 0.1 dB, halves away from zero.
    static double masterOnDeviceGrid(double db);

    template <typename R>
    QCoro::Task<R> masterTransaction(std::function<QCoro::Task<R>(MasterSession&)> body,
                                     std::optional<double> target = std::nullopt) {
        auto controller = controller_;
        auto running = controller->masterTransaction<R>(std::move(body), target);
        R result = co_await std::move(running);
        co_return result;
    }
    QCoro::Task<AutomationResult> setMasterGain(double db);

    // Lets the given channels play and mutes every other one; refuses an empty set.
    QCoro::Task<AutomationResult> unmuteVias(std::set<int> channels, Signal signal = {});
    // The same without the refusal: an empty list mutes every channel.
    QCoro::Task<AutomationResult> soloChannels(std::vector<int> channels, Signal signal = {});
    // Mutes the given channels only.
    QCoro::Task<AutomationResult> muteChannels(std::set<int> channels, Signal signal = {});
    QCoro::Task<AutomationResult> muteAll(Signal signal = {});

    // Inverts the given channels; each one's polarity goes into `record` before its write.
    QCoro::Task<AutomationResult> flipPolarity(std::vector<int> channels, std::shared_ptr<PolarityRecord> record,
                                               Signal signal = {});
    QCoro::Task<AutomationResult> restorePolarity(PolarityRecord record);
    // Delay 0 ms and normal polarity on the given channels.
    QCoro::Task<AutomationResult> clearDelayAndPolarity(std::set<int> channels, Signal signal = {});

    // Writes one approved stage (1 gain, 2 crossover, 3 alignment). Throws nlohmann::json::type_error
    // for a proposal part of the wrong kind.
    QCoro::Task<AutomationResult> applyStage(ChannelsByVia channelsByVia, OutputGainMode mode, nlohmann::json proposal,
                                             int stage, ViaLabel viaLabel);
    // The refusal text for a crossover proposal this version cannot apply; none otherwise.
    static std::optional<QString> refusalOf(const nlohmann::json& proposal, int stage, const ViaLabel& viaLabel);

private:
    struct MuteBatch {
        // Wanted mute: muted unless in `playing`.
        std::set<int> playing;
        // Only these channels when set.
        std::optional<std::set<int>> only;
    };
    QCoro::Task<AutomationResult> applyMutes(MuteBatch batch, Signal signal);
    QCoro::Task<AutomationResult> writeMutes(MuteBatch batch, Signal signal);
    QCoro::Task<AutomationResult> flipInside(std::vector<int> channels, std::shared_ptr<PolarityRecord> record,
                                             Signal signal);
    QCoro::Task<AutomationResult> restoreInside(PolarityRecord record);
    QCoro::Task<AutomationResult> writeStage(AlignmentPlan plan, ChannelsByVia channelsByVia, int stage);

    std::shared_ptr<DeviceControlController> controller_;
    std::shared_ptr<AlignmentMuteSession> muteSession_;
};

}  // namespace quorvalen
