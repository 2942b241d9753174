#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async/shared_completion.h"
#include "core/lifecycle/app_lifecycle_state.h"
#include "core/time/scheduler.h"
#include "models/app_locale.h"
#include "screens/initial/home_facts.h"
#include "screens/initial/home_shortcuts.h"
#include "screens/initial/kivo_home_reading.h"
#include "screens/initial/stage/stage_entry.h"

namespace quorvalen {

class AppScope;
class HomeDoor;
class HomeMainButton;
class HomeRoundButton;
class HomeStage;
class KivoEngine;
class KivoEngineHost;
class Navigator;
class ProcessorConnection;
class ProcessorPill;
class Route;
class StageLogo;

using HomeFactsReader = std::function<QCoro::Task<std::optional<HomeFacts>>(AppScope&)>;

// What the home screen is built with; empty members take the standard ones.
struct InitialScreenParts {
    HomeFactsReader readFacts;
    KivoOutputsLookup kivoOutputsOf;
    // Made at its first use.
    std::function<std::shared_ptr<HomeShortcuts>()> makeShortcuts;
};

// Route "/": the stage of feature cards with the home facts, the processor pill, the language and
// privacy buttons and the sign-in veil. While it is the page on show it allows portrait and sends the
// floating processor button aside; it follows the processor for haptics, the DJ desk for its
// reading, and publishes and opens the shortcuts of the application's icon.
class InitialScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kPendingShortcutLife{10000};
    static constexpr Millis kLeavingCap{2000};
    static constexpr int kMostPops = 8;

    InitialScreen(AppScope& scope, InitialScreenParts parts = {}, QWidget* parent = nullptr);
    ~InitialScreen() override;

    // State.
    const HomeFacts& facts() const { return facts_; }
    bool isOnShow() const;
    int factsRound() const { return factsRound_; }
    int buildCount() const { return builds_; }
    const std::optional<KivoHomeReading>& kivoReading() const { return kivoReading_; }
    const std::optional<QList<HomeShortcut>>& publishedShortcuts() const { return publishedShortcuts_; }
    const std::optional<HomeShortcutKind>& pendingShortcut() const { return pendingShortcut_; }
    HomeStage* stage() const { return stage_; }
    ProcessorPill* pill() const { return pill_; }
    HomeMainButton* loginButton() const { return loginButton_; }
    HomeRoundButton* privacyButton() const { return privacyButton_; }
    HomeRoundButton* languageButton() const { return languageButton_; }

    // The shortcuts that fit the account and the facts now.
    QList<HomeShortcut> shortcutsNow() const;

    // Operations.
    void readFacts();
    void onShortcutPicked(HomeShortcutKind kind);
    QCoro::Task<void> openPendingShortcut();
    QCoro::Task<void> openPrivacyPolicy();
    QCoro::Task<void> openLanguageMenu();
    void chooseLocale(const AppLocale& locale);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dependenciesChanged();
    void followWhoIsOnShow();
    void onProcessorChanged();
    void feelProcessorChange();
    bool canFeel() const;
    void followKivoHost();
    void followKivoEngine();
    void onSnapshot(const KivoSnapshot& snapshot);
    void showShortcuts();
    QFuture<void> listening();
    QCoro::Task<void> registerListener();
    QCoro::Task<void> readFactsRound(int round);
    QCoro::Task<void> publishWhenListening(QList<HomeShortcut> list);
    QCoro::Task<bool> untilNothingLeaves();
    void rebuild();
    void afterFrame(std::function<void()> work);
    Route* pageRoute() const;
    Navigator* navigator() const;
    bool routeAboveHome() const;

    AppScope& scope_;
    InitialScreenParts parts_;
    std::shared_ptr<ProcessorConnection> connection_;
    std::shared_ptr<HomeShortcuts> shortcuts_;
    std::optional<SharedCompletion<void>> listening_;
    HomeFacts facts_;
    QPointer<KivoEngineHost> kivoHost_;
    KivoEngine* kivoEngine_ = nullptr;
    QPointer<QObject> snapshotSubscription_;
    std::optional<KivoHomeReading> kivoReading_;
    std::optional<QList<HomeShortcut>> publishedShortcuts_;
    std::optional<HomeShortcutKind> pendingShortcut_;
    TimerHandle pendingTimer_;
    bool processorWasReady_ = false;
    bool processorWasDown_ = false;
    int factsRound_ = 0;
    mutable QPointer<Route> pageRoute_;
    mutable bool hadRoute_ = false;
    mutable bool leaving_ = false;
    bool wasOnShow_ = false;
    std::optional<AppLifecycleState> lifecycle_;
    std::optional<QUrl> privacyPolicyUri_;
    int builds_ = 0;
    std::vector<StageEntry> entries_;
    QSize pillSize_;

    HomeStage* stage_;
    StageLogo* logo_;
    HomeRoundButton* languageButton_;
    HomeRoundButton* privacyButton_;
    HomeMainButton* loginButton_;
    HomeDoor* loginDoor_;
    ProcessorPill* pill_;
};

}  // namespace quorvalen
