#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

#include "core/time/scheduler.h"
#include "screens/device_control/services/discovered_processor.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quorvalen {

class AppScope;
class AutoApplyController;
class BrandedBackgroundShell;
class ConnectedHeader;
class DeviceControlController;
class ModeSwitch;
class Navigator;
class ProcessorConnection;
class SilenceWatchedLink;
class TabBar;

// What the processor control screen holds. The controller is written once; neither the tab nor
// the mode is stored anywhere else, so every opening starts in Manual on Overview.
class DeviceControlScreenState {
public:
    const std::shared_ptr<DeviceControlController>& controller() const { return controller_; }
    // Throws std::logic_error when a controller is already set.
    void setController(std::shared_ptr<DeviceControlController> controller);

    int selectedTab = 0;
    bool automatic = false;
    // The controller is the app-wide connection's, used and never disposed.
    bool followsConnection = false;

private:
    std::shared_ptr<DeviceControlController> controller_;
};

// The route "/device-control": finds a processor, connects it with its password and lets the user
// set it in five manual tabs or in the automatic mode. With the app-wide connection ready it shows
// that connection's controller and leaves when the connection drops it; otherwise it searches with
// a link and controller of its own, disposed when the screen goes.
class DeviceControlScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 5;

    DeviceControlScreen(AppScope& scope, Navigator& navigator, QWidget* parent = nullptr);
    ~DeviceControlScreen() override;

    // The link of a screen-owned controller: a silence-watched Bluetooth LE link.
    static std::shared_ptr<SilenceWatchedLink> newLink(AppScope& scope);

    const DeviceControlScreenState& state() const { return state_; }
    // The choice of a found processor: password, authorisation, then connect. Ignored while an
    // earlier choice still runs.
    void chooseProcessor(const DiscoveredProcessor& processor);
    bool choiceInProgress() const { return choosing_; }

signals:
    // After every rebuild on a notification or a choice in the frame.
    void rebuilt();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onNotified();
    void dependenciesChanged();
    void rebuild();
    QString bodyKey() const;
    QWidget* makeBody();
    QWidget* makeScanColumn();
    QWidget* makeConnectedView();
    void refreshConnected();
    QWidget* makeContent();
    void leave();
    void showMessage(const QString& text);
    void placeMessage();
    void retranslate();

    AppScope& scope_;
    Navigator& navigator_;
    Scheduler& scheduler_;
    std::shared_ptr<ProcessorConnection> connection_;
    DeviceControlScreenState state_;
    // The automatic mode's state for as long as the screen is open.
    std::shared_ptr<AutoApplyController> automatic_;
    BrandedBackgroundShell* shell_;
    QToolButton* resync_;
    QVBoxLayout* bodyLayout_;
    QPointer<QWidget> current_;
    QString shownKey_;
    QSet<QString> cardsShown_;
    // The connected view's parts while it is shown.
    QPointer<ConnectedHeader> header_;
    QPointer<ModeSwitch> modeSwitch_;
    QPointer<TabBar> tabBar_;
    QPointer<QVBoxLayout> contentLayout_;
    QPointer<QWidget> content_;
    int contentKey_ = -1;
    QLabel* message_;
    TimerHandle messageTimer_;
    QMetaObject::Connection controllerWatch_;
    QMetaObject::Connection connectionWatch_;
    bool choosing_ = false;
    bool leaving_ = false;
    bool started_ = false;
};

}  // namespace quorvalen
