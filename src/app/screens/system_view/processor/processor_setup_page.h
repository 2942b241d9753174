#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/device_control/services/saved_configuration_store.h"
#include "screens/system_view/preview/frame_rate_meter.h"
#include "screens/system_view/processor/saved_configurations_adjustment.h"
#include "screens/system_view/processor/processor_setup_screen.h"

class QGraphicsOpacityEffect;

namespace quorvalen {

class AppScope;
class BrandAbove;
class FrameAnimation;
class FrameRateMeter;
class Navigator;
class Rail;
class SystemView;
class WholeSystemSettings;

// The route "/processor-setup": the rail beside the content for the connection's state (the search,
// a wait sign, the system view live or stale) and the adjustment panel in place of the cards.
class ProcessorSetupScreen : public QWidget {
    Q_OBJECT
public:
    enum class Content { savedConfigurations, search, wait, system };
    static constexpr double kStaleOpacity = 0.28;
    static constexpr Millis kSwitch{220};
    static constexpr double kMostTextScale = 1.3;

    // The hook that listens to the frame timings of a window (listenToTheEngine).
    using EngineListen = std::function<StopListening(QWidget* window, Scheduler& scheduler, FrameTimingsHandler handler)>;

    ProcessorSetupScreen(AppScope& scope, Navigator& navigator, EngineListen listen, QWidget* parent = nullptr);
    ~ProcessorSetupScreen() override;

    ProcessorSetupScreenState& state() { return *state_; }
    Content content() const { return content_; }
    SystemView* systemView() const { return systemView_; }
    Rail* rail() const { return rail_; }
    bool frameRateShown() const { return frameRateShown_; }
    double systemOpacity() const;

    // Opens a whole-system panel; without a controller only the saved configurations.
    void adjustWholeSystem(WholeSystem which);

    // Saved configurations.
    const std::optional<std::vector<SavedConfiguration>>& savedList() const { return savedList_; }
    bool saving() const { return saving_; }
    SavedConfigurationsInputs savedConfigurationsOf(const std::shared_ptr<DeviceControlController>& controller);
    void readSavedConfigurations();
    void saveConfiguration();
    void viewConfiguration(const SavedConfiguration& configuration);
    void deleteConfiguration(const SavedConfiguration& configuration);
    void shareConfiguration(const SavedConfiguration& configuration, QRect anchor);
    // Re-reads the processor and keeps its full reading under the name; false when the reading did not
    // come back whole or an edit began meanwhile. SavedConfigurationError when the file cannot be written.
    static QCoro::Task<bool> saveWhatTheProcessorHas(std::shared_ptr<DeviceControlController> controller,
                                                     const SavedConfigurationStore& store, QString name);
    // Opens the system declaration screen and keeps the ways it closes with.
    void declareSystem();
    // Keeps the ways the declaration screen confirmed for that processor; says so when the store cannot.
    void keepDeclaration(const QString& processorId, const QList<AiViaConfig>& ways);
    void setSaving(bool saving);
    const SavedConfigurationStore& store() const { return store_; }
    // The model name and the local time "dd/MM HH:mm".
    QString proposedNameFor(const ProcessorProfile& profile) const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void arrange();
    void setContent(Content content);
    void refreshSystem();
    void refreshPanel(const SystemViewModel& model);
    void playSwitch();
    Content contentNow() const;
    void toggleFrameRate();

    AppScope& scope_;
    Navigator& navigator_;
    Scheduler& scheduler_;
    EngineListen listen_;
    std::shared_ptr<ProcessorConnection> connection_;
    std::unique_ptr<ProcessorSetupScreenState> state_;
    Rail* rail_;
    QWidget* contentHost_;
    QGraphicsOpacityEffect* switchFade_;
    std::unique_ptr<FrameAnimation> switching_;
    FrameRateMeter* meter_ = nullptr;
    BrandAbove* search_ = nullptr;
    QWidget* wait_ = nullptr;
    QWidget* systemHost_ = nullptr;
    SystemView* systemView_ = nullptr;
    WholeSystemSettings* wholeSystem_ = nullptr;
    QGraphicsOpacityEffect* systemFade_ = nullptr;
    std::unique_ptr<FrameAnimation> staleFade_;
    QWidget* guard_ = nullptr;
    QWidget* chip_ = nullptr;
    QWidget* searchOverStale_ = nullptr;
    QWidget* savedPanel_ = nullptr;
    SavedConfigurationsAdjustment* savedAlone_ = nullptr;
    SavedConfigurationStore store_;
    std::optional<std::vector<SavedConfiguration>> savedList_;
    bool saving_ = false;
    QString panelKey_;
    Content content_ = Content::search;
    bool contentBuilt_ = false;
    bool frameRateShown_ = false;
    std::shared_ptr<DeviceControlController> shownFollowed_;
    QMetaObject::Connection deviceWatch_;
    std::shared_ptr<DeviceControlController> watched_;
    bool started_ = false;
};

}  // namespace quorvalen
