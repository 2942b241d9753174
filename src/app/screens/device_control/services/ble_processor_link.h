/*
 * Declares a link that exchanges text commands and replies with one processor, from the search
 * through the connection to the disconnect. A command goes out through the write characteristic,
 * notified bytes go to the cutter, and the reply reaches the caller as the result of the awaited
 * request. The turn queue, the waiting reply and the cutter are shared by successive exchanges, so
 * they belong to the link and not to a single call. The search and identity helpers are static and
 * work on the data they are given, without a connected link.
 */
#pragma once

#include <QHash>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/at_frame_cutter.h"
#include "screens/device_control/services/processor_link.h"

namespace quorvalen {

// The processor link over the platform's Bluetooth LE central: commands written as ASCII text to
// one characteristic, replies notified on another and cut into lines, one exchange at a time with a
// quiet gap before each command.
class BleProcessorLink : public ProcessorLink, public std::enable_shared_from_this<BleProcessorLink> {
    Q_OBJECT
public:
    // This id is also the second way to recognise a processor: discoveredProcessor accepts an
    // advertisement that lists it even when the name matches no profile.
    static inline const QString service = QStringLiteral("0000fff0-0000-1000-8000-00805f9b34fb");
    static inline const QString writeChar = QStringLiteral("0000fff2-0000-1000-8000-00805f9b34fb");
    static inline const QString notifyChar = QStringLiteral("0000fff1-0000-1000-8000-00805f9b34fb");
    static inline const QString deviceInfoService = QStringLiteral("0000180a-0000-1000-8000-00805f9b34fb");
    static inline const QString modelChar = QStringLiteral("00002a24-0000-1000-8000-00805f9b34fb");
    static inline const QString serialChar = QStringLiteral("00002a25-0000-1000-8000-00805f9b34fb");
    static inline const QString firmwareChar = QStringLiteral("00002a26-0000-1000-8000-00805f9b34fb");

    // Handed to the central when the link starts a scan itself; a scan that is already running is
    // joined and keeps its own duration.
    static constexpr Millis scanDuration{15000};
    static constexpr Millis connectTimeout{20000};
    static constexpr Millis identityBudget{2000};
    static constexpr Millis fullReadTimeout{3000};
    static constexpr Millis quietGap{400};
    // Shorter than quietGap by 250 ms: ten commands paced by this gap wait 1.5 s in place of 4 s.
    static constexpr Millis equalizerQuietGap{150};

    // Reads one Device Information characteristic within a duration; none when it gave nothing.
    using CharacteristicReader = std::function<QCoro::Task<QByteArray>(QString characteristic, Millis within)>;
    struct ProbeResult {
        ProcessorIdentity identity;
        bool usedAir = false;
    };

    // Objects come from here because the constructor is private and shared_from_this needs a
    // shared owner. The clock is kept as a reference, so it must outlive the link.
    static std::shared_ptr<BleProcessorLink> create(std::shared_ptr<platform::BleCentral> central,
                                                    Scheduler& clock);

    // Cancelling the returned subscription silences the listener but leaves the radio scanning;
    // stopScan is the call that ends the scan itself.
    Subscription scan(ScanListener listener) override;
    QCoro::Task<void> stopScan() override;
    QCoro::Task<void> connect(QString remoteId) override;
    QCoro::Task<void> disconnect() override;
    bool isConnected() const override;
    std::optional<ProcessorIdentity> identity() const override;
    QCoro::Task<QString> request(QString command, Millis timeout = kDefaultRequestTimeout) override;
    QCoro::Task<QString> requestFullRead(QString command) override;
    QCoro::Task<void> renewSession() override;

    // The part of the quiet gap still to wait at time t before the command.
    Millis recoveryDebtAt(Millis t, const QString& command) const;

    // Search helpers.
    static QList<DiscoveredProcessor> discoveredProcessors(const QList<platform::BleScanResult>& results,
                                                           const std::function<QString(const QString&)>& platformName);
    // None means the advertisement is not taken for a processor. platformName is used only when
    // the advertised name is blank.
    static std::optional<DiscoveredProcessor> discoveredProcessor(const QString& advertisedName, const QString& remoteId,
                                                                  const QString& platformName, int rssi,
                                                                  const QStringList& serviceUuids);
    static ProcessorLinkError scanError(const std::exception& error);
    static std::optional<ProcessorLinkErrorKind> reasonTheAdapterStoppedTheScan(platform::BleAdapterState state);

    // Identity helpers.
    static QCoro::Task<ProbeResult> probeIdentity(QString remoteId, std::optional<QStringList> deviceInfoCharacteristics,
                                                  CharacteristicReader reader, Scheduler& clock);
    static ProcessorIdentity identityFromDeviceInfo(const QString& remoteId, const QHash<QString, QByteArray>& raw);
    static std::optional<QString> deviceInfoText(const QByteArray& raw);

private:
    BleProcessorLink(std::shared_ptr<platform::BleCentral> central, Scheduler& clock);

    bool usable() const;
    void forgetLine();
    void onNotified(const QByteArray& bytes);
    void adoptProbedIdentity(const ProbeResult& probe);
    class TurnRelease;
    QCoro::Task<void> takeTurn();
    void passTurn();
    QCoro::Task<void> connectDevice(const QString& remoteId);
    QCoro::Task<void> disconnectDevice();
    QCoro::Task<QString> exchange(const QString& command, Millis timeout);
    QCoro::Task<QString> fullRead(const QString& command);
    QCoro::Task<void> renew();
    QCoro::Task<void> beginExchange(const QString& command);
    QCoro::Task<void> writeCommand(const QString& command);
    QCoro::Task<std::optional<QString>> collectFullRead();

    std::shared_ptr<platform::BleCentral> central_;
    Scheduler& clock_;
    Subscription stateWatch_;
    Subscription notifyWatch_;
    std::optional<QString> device_;
    QList<platform::BleService> services_;
    bool hasWriteCharacteristic_ = false;
    int writeGeneration_ = 0;
    AtFrameCutter cutter_;
    QStringList unclaimedLines_;
    std::optional<AsyncSlot<QString>> waitingReply_;
    std::deque<AsyncSlot<Nothing>> queue_;
    bool jobRunning_ = false;
    std::optional<ProcessorIdentity> identity_;
    std::optional<Millis> lastLineAt_;
    bool lastWasInputEqualizerWrite_ = false;
};

}  // namespace quorvalen
