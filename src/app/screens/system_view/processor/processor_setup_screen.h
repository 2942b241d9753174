#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/system_view/model/system_view_model.h"
#include "screens/system_view/processor/system_declaration_store.h"
#include "services/ai_backend_settings_service.h"

namespace quorvalen {

class AppLocalizations;

// The two whole-system panels of the setup screen.
enum class WholeSystem { mainVolume, savedConfigurations };

// A write key: one setting of one way; the main volume is (empty, gain).
struct SettingKey {
    QString wayId;
    SystemSetting setting = SystemSetting::gain;

    bool operator==(const SettingKey&) const = default;
    bool operator<(const SettingKey& other) const {
        return wayId != other.wayId ? wayId < other.wayId : setting < other.setting;
    }
};

// The open way panel: which way, which setting, and whether its outputs agreed on it when opened.
struct OpenWay {
    QString wayId;
    SystemSetting setting = SystemSetting::gain;
    bool outputsAgree = true;

    bool operator==(const OpenWay&) const = default;
};

// The state of the processor setup screen: follows the connection's ready controller (keeping the last
// system while a dropped processor is awaited), re-reads it every 8 s, keeps asking whether an alignment
// session is open and which ways are declared, and runs the screen's writes through one queue per
// setting. Emits changed() after every change the screen shows. UI thread only.
class ProcessorSetupScreenState : public QObject {
    Q_OBJECT
public:
    using PerOutputWrite = std::function<QCoro::Task<WriteOutcome>(int output)>;
    using Job = std::function<QCoro::Task<bool>()>;
    using ToggleAction = std::function<QCoro::Task<bool>(std::shared_ptr<DeviceControlController>, SystemVia)>;

    static constexpr Millis kRereadInterval{8000};
    static constexpr Millis kQuietAfterEdit{5000};

    ProcessorSetupScreenState(std::shared_ptr<ProcessorConnection> connection, PreferenceStore& preferences,
                              AiBackendSettingsService backendSettings, Scheduler& clock,
                              const AppLocalizations& l10n);
    ~ProcessorSetupScreenState() override;

    // Registers the screen and follows the processor; after the first frame starts a search when
    // nothing is connected, connecting or searched for.
    void start();
    // Ends the screen; later answers drop themselves.
    void dispose();
    bool isMounted() const { return mounted_; }
    void setLocalizations(const AppLocalizations& l10n);

    // Followed processor.
    std::shared_ptr<DeviceControlController> device() const;
    std::optional<QString> deviceId() const;
    std::optional<SystemViewModel> system() const;
    bool canDeclareSystem() const;
    const std::shared_ptr<DeviceControlController>& followed() const { return followed_; }
    const std::optional<ProcessorSnapshot>& lastSnapshot() const { return lastSnapshot_; }
    const std::optional<QList<AiViaConfig>>& declaredWays() const { return declaredWays_; }
    const std::optional<bool>& alignmentSessionOpen() const { return alignmentSessionOpen_; }
    const std::optional<QString>& advertisedName() const { return advertisedName_; }
    bool rereading() const { return rereading_; }
    bool rereadTimerRunning() const { return rereadTimer_.active(); }

    void followProcessor();
    void onConnectionChanged();
    QCoro::Task<void> rereadProcessor();
    void onRereadDue();
    QCoro::Task<void> askForOpenAlignmentSession();
    QCoro::Task<bool> isAlignmentSessionOpenNow();
    QCoro::Task<void> askForDeclaredSystem();
    // Stores a confirmed declaration for the processor it was made for and shows it while that processor
    // is still followed; false, logged, when the store could not keep it.
    QCoro::Task<bool> keepDeclaration(QString processorId, QList<AiViaConfig> ways);
    void onDeviceSign();

    // Panels and writes.
    const std::optional<OpenWay>& openWay() const { return openWay_; }
    const std::optional<WholeSystem>& openWholeSystem() const { return openWholeSystem_; }
    const std::map<SettingKey, SettingState>& settingStates() const { return settingStates_; }
    SettingState settingStateOf(const SettingKey& key) const;
    SettingState volumeState() const { return settingStateOf({QString(), SystemSetting::gain}); }

    void adjust(const QString& wayId, SystemSetting setting);
    // Opens a whole-system panel in place of the way panel; without a controller only the saved ones.
    void adjustWholeSystem(WholeSystem which);
    void closeAdjustment();
    // Queues a committed value: each output of the way (or only `output`, while the way still has it).
    void writeSetting(const QString& wayId, SystemSetting setting, std::optional<int> output, PerOutputWrite write);
    // Runs the job after the key's earlier writes; the last answer of the key decides its state.
    void writeInTurn(std::shared_ptr<DeviceControlController> controller, SettingKey key, Job job);
    QCoro::Task<void> togglePolarity(QString wayId);
    QCoro::Task<void> toggleMute(QString wayId);
    QCoro::Task<void> ask(QString wayId, SystemSetting setting, ToggleAction action);

signals:
    void changed();

private:
    bool anyOnItsWay() const;
    bool stillFor(const std::shared_ptr<DeviceControlController>& controller) const;
    void answer(const std::shared_ptr<DeviceControlController>& controller, const SettingKey& key, bool allOk);
    static QCoro::Task<bool> runAfter(AsyncSlot<Nothing> previous, QPointer<ProcessorSetupScreenState> self,
                                      std::shared_ptr<DeviceControlController> controller, Job job);
    static QCoro::Task<bool> writeWay(QPointer<ProcessorSetupScreenState> self,
                                      std::shared_ptr<DeviceControlController> controller, QString wayId,
                                      std::optional<int> output, PerOutputWrite write);

    std::shared_ptr<ProcessorConnection> connection_;
    SystemDeclarationStore declarations_;
    AiBackendSettingsService backendSettings_;
    Scheduler& clock_;
    const AppLocalizations* l10n_;
    bool mounted_ = false;
    QMetaObject::Connection connectionWatch_;

    std::shared_ptr<DeviceControlController> followed_;
    std::optional<ProcessorSnapshot> lastSnapshot_;
    std::optional<QList<AiViaConfig>> declaredWays_;
    std::optional<bool> alignmentSessionOpen_;
    TimerHandle rereadTimer_;
    bool rereading_ = false;
    std::optional<OpenWay> openWay_;
    std::optional<WholeSystem> openWholeSystem_;
    std::map<SettingKey, AsyncSlot<Nothing>> writeChains_;
    std::map<SettingKey, int> queuedWrites_;
    std::map<SettingKey, SettingState> settingStates_;
    std::optional<QString> advertisedName_;
};

}  // namespace quorvalen
