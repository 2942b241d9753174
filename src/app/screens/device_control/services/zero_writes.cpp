/*
 * Plans the writes that bring chosen settings of a processor to their zero state, then runs them
 * in order. buildZeroWrites compares the snapshot with zero and stores, for each difference, the
 * texts to show and a call on the controller. runPlannedWrites puts each outcome back into the
 * same list, where mayRunPlannedWrite looks it up for later writes. A channel's mute is therefore
 * planned ahead of its other writes, and that order has to be kept.
 */
#include "screens/device_control/services/zero_writes.h"

#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/device_control/services/device_control_controller.h"
#include "utils/fixed_decimals.h"

namespace quorvalen {

QString gainWriteText(double db) {
    const double rounded = roundedToDecimals(db, 1);
    // The sign follows the rounded value: 3.26 rounds to 3.3 and gets a plus, zero gets one too,
    // and a negative value brings its own minus.
    return (rounded >= 0 ? QStringLiteral("+") : QString()) + fixedDecimals(rounded, 1) + QStringLiteral(" dB");
}

QString delayWriteText(double ms) { return fixedDecimals(ms, 2) + QStringLiteral(" ms"); }

QString zeroedSettingText(ZeroedSetting setting) {
    switch (setting) {
        case ZeroedSetting::mute: return QStringLiteral("ZeroedSetting.mute");
        case ZeroedSetting::gain: return QStringLiteral("ZeroedSetting.gain");
        case ZeroedSetting::delay: return QStringLiteral("ZeroedSetting.delay");
        case ZeroedSetting::polarity: return QStringLiteral("ZeroedSetting.polarity");
        case ZeroedSetting::cuts: return QStringLiteral("ZeroedSetting.cuts");
    }
    return {};
}

ZeroedSettings allZeroedSettings() {
    return {ZeroedSetting::mute, ZeroedSetting::gain, ZeroedSetting::delay, ZeroedSetting::polarity,
            ZeroedSetting::cuts};
}

ZeroedSettings keepingTheGain(const ZeroedSettings& settings) {
    ZeroedSettings kept = settings;
    kept.erase(ZeroedSetting::gain);
    return kept;
}

PlannedWrites buildZeroWrites(std::shared_ptr<DeviceControlController> controller, const ZeroedSettings& settings,
                              const std::optional<std::set<int>>& onlyChannels) {
    PlannedWrites writes;
    if (!controller || !controller->snapshot()) return writes;
    const AppLocalizations& texts = currentL10n();
    const QString notConfirmed = texts.zeroWriteNotConfirmed();
    const QSet<int> unverified = controller->unverifiedChannels();
    for (const ChannelState& channel : controller->snapshot()->channels()) {
        const int index = channel.index;
        // No set means every channel, while an empty set means none.
        if (onlyChannels && !onlyChannels->contains(index)) continue;
        const bool confirmed = !unverified.contains(index);
        const auto plan = [&](ZeroedSetting setting, bool needed, QString label, QString from, QString to,
                              std::function<QCoro::Task<WriteOutcome>()> run) {
            // For an unverified channel the snapshot proves nothing, so the write is planned even
            // if the value already reads as zero, and the old value is shown as not confirmed.
            if (!settings.contains(setting) || (confirmed && !needed)) return;
            writes.push_back({index, QString(), std::move(label), confirmed ? std::move(from) : notConfirmed,
                              std::move(to), std::move(run), std::nullopt, setting});
        };
        // The zero state of this setting is muted, so an audible channel is the one that needs the
        // write.
        plan(ZeroedSetting::mute, !channel.muted, QStringLiteral("Mute"), texts.zeroWriteActive(), texts.zeroWriteMuted(),
             [controller, index] { return controller->setMute(index, true); });
        // The limit is half of the last decimal shown: 0.04 dB would read as zero and is skipped,
        // 0.06 dB is planned. Delay has two decimals and so uses 0.005.
        plan(ZeroedSetting::gain, std::abs(channel.gainDb) > 0.05, texts.zeroWriteGain(), gainWriteText(channel.gainDb),
             gainWriteText(0.0), [controller, index] { return controller->setGain(index, 0.0); });
        plan(ZeroedSetting::delay, std::abs(channel.delayMs) > 0.005, QStringLiteral("Delay"), delayWriteText(channel.delayMs),
             delayWriteText(0.0), [controller, index] { return controller->setDelay(index, 0.0); });
        plan(ZeroedSetting::polarity, channel.polarityInverted, texts.zeroWritePolarity(), QString::fromUtf8("180°"),
             QString::fromUtf8("0°"), [controller, index] { return controller->setPolarity(index, false); });
        // Both filters belong to the one cuts setting, so a channel can get two such entries.
        plan(ZeroedSetting::cuts, !channel.hpfSlope.isOff(), QStringLiteral("HPF"), channel.hpfSlope.label(),
             QStringLiteral("Off"), [controller, index] { return controller->setHpfSlope(index, Slope()); });
        plan(ZeroedSetting::cuts, !channel.lpfSlope.isOff(), QStringLiteral("LPF"), channel.lpfSlope.label(),
             QStringLiteral("Off"), [controller, index] { return controller->setLpfSlope(index, Slope()); });
    }
    return writes;
}

bool mayRunPlannedWrite(const PlannedWrites& writes, size_t index) {
    const PlannedWrite& write = writes.at(index);
    // Only gain and cuts depend on the mute; delay and polarity run even after it failed.
    if (write.setting != ZeroedSetting::gain && write.setting != ZeroedSetting::cuts) return true;
    for (size_t i = 0; i < index; ++i) {
        const PlannedWrite& earlier = writes[i];
        // A mute without an outcome yet blocks as well, since an empty optional is not ok. If no
        // mute was planned for the channel, nothing blocks.
        if (earlier.channel == write.channel && earlier.setting == ZeroedSetting::mute &&
            earlier.outcome != WriteOutcome::ok)
            return false;
    }
    return true;
}

QCoro::Task<void> runPlannedWrites(std::shared_ptr<PlannedWrites> writes, std::function<bool()> stopped,
                                   std::function<void()> ran) {
    for (size_t i = 0; i < writes->size(); ++i) {
        // Stopping takes effect between writes, never inside one; the remaining entries keep their
        // empty outcome.
        if (stopped && stopped()) co_return;
        // A write that may not run is recorded as failed without touching the controller.
        WriteOutcome outcome = WriteOutcome::failed;
        if (mayRunPlannedWrite(*writes, i)) {
            auto running = (*writes)[i].run();
            outcome = co_await std::move(running);
        }
        (*writes)[i].outcome = outcome;
        // Called after the outcome is stored, for blocked writes too, so a listener can read it
        // from the list.
        if (ran) ran();
    }
}

}  // namespace quorvalen
