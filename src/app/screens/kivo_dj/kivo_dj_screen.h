#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/deck/kivo_deck_sheet_opener.h"
#include "screens/kivo_dj/jingles/jingle_outcomes.h"
#include "screens/kivo_dj/layout/kivo_arrangement.h"
#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/modules/kivo_module.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/top_bar/kivo_menu_destinations.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar.h"
#include "screens/kivo_dj/top_bar/kivo_top_bar_item_faces.h"
#include "screens/kivo_dj/widgets/kivo_bottom_row.h"

class QStackedWidget;

namespace quorvalen {

namespace platform {
class MethodChannels;
}

class AppScope;
class KivoAlertDismissals;
class KivoAlertStack;
class KivoDeskBody;
class KivoDeskFailureView;
class KivoEngineHost;
class KivoLayoutState;
class KivoModularSlots;
class KivoPanelController;
class KivoPanelHost;
class KivoShrinkFrame;
class KivoTooSmallNotice;
class KivoTouchLock;
class KivoTrackOverview;
class LiveVoice;
class Route;
class SpeakerRehearsalConfirm;

// The display as the desk reads it: its size in logical pixels (physical over the pixel ratio) and
// the platform's text scale.
struct KivoDisplayMetrics {
    QSizeF logicalSize;
    double textScale = 1;
};

// The one screen of the DJ desk. It opens the engine host when first shown, attaches the desk
// controller and lays the desk out in the arrangement chosen for its room: top bar, alerts and
// notices, the body (or the hidden deck's body) in the panel host, the speaker rehearsal card. When
// the engine cannot be born it shows the failure over two empty decks. Leaving the screen leaves
// the host. Results arriving after the screen is gone change nothing.
class KivoDjScreen : public QWidget {
    Q_OBJECT
public:
    using DeckAction = std::function<void(DeckId)>;
    using Builder = std::function<QWidget*(QWidget* context)>;
    using DisplayMetricsReader = std::function<KivoDisplayMetrics(const QWidget* screen)>;

    // Fixed for the screen's life; an absent optional input switches its feature off.
    struct Inputs {
        std::shared_ptr<KivoEngineHost> host;  // none: the app-wide host of `scope`
        AppScope* scope = nullptr;
        Scheduler* scheduler = nullptr;            // required: notices, the top bar's controls
        const KivoModularSlots* moduleSlots = nullptr;  // "slots" is a Qt keyword
        KivoPanelController* panels = nullptr;     // required; outlives the screen
        KivoTouchLock* lock = nullptr;             // required; outlives the screen
        KivoBottomRow::PanelBuilder jinglesScreen;
        LiveVoice* liveVoice = nullptr;
        std::function<QWidget*(DeckId, QWidget* lane)> scratchLane;
        std::function<QWidget*(DeckId, KivoTrackOverview*)> overviewTouch;
        Builder passage;
        QWidget* overlay = nullptr;  // taken over
        std::optional<KivoTopBarItemFaces> recordSetFaces;
        DeckAction openTrack;  // none: openMusic
        std::optional<KivoMenuDestinations> menuDestinations;
        Builder outputPanel;
        std::optional<KivoDeckSheetOpener> deckSheetOpener;
        Millis noticeDuration{5000};
        // For the music library panel.
        std::shared_ptr<platform::MethodChannels> channels;
        // None: the screen the widget is on.
        DisplayMetricsReader displayMetrics;
    };

    static constexpr int kTabletSideFrom = 600;
    static constexpr double kMostTextScale = 1.3;
    static constexpr int kTabletMargin = 12;

    static QString panelsKey() { return QStringLiteral("kivoDjPanels"); }
    static QString topBarKey() { return QStringLiteral("kivoDjTopBar"); }
    static QString padRefusalKey() { return QStringLiteral("kivoDjPadRefusal"); }
    // "kivoDjSlot-" followed by the slot's name.
    static QString slotKey(KivoModuleSlot slot);

    // 48 on the phone form, 56 otherwise.
    static int topBarHeightOf(KivoStageForm form);
    // 6 on the phone form; else 16 without modules on screen and 12 with them.
    static int gapOf(const KivoArrangementChoice& choice);
    // The platform's text scale, at most 1.3 wide and upright and 1.0 compact and too small.
    static double textScaleFor(KivoArrangement arrangement, double platformScale);
    // The notice for a pad's outcome; none hides a notice on screen.
    static std::optional<QString> padRefusalText(const QWidget* context, std::optional<JingleTriggerOutcome> outcome);

    explicit KivoDjScreen(Inputs inputs, QWidget* parent = nullptr);
    ~KivoDjScreen() override;

    const Inputs& inputs() const { return inputs_; }
    KivoEngineHost* host() const { return host_.get(); }
    KivoController* controller() const { return controller_.data(); }
    // What the host's open threw, as shown; none while there is no failure.
    const std::optional<QString>& failure() const { return failure_; }
    bool tabletSized() const { return tabletSized_; }
    KivoStageForm form() const { return form_; }
    const KivoArrangementChoice& choice() const { return choice_; }
    double textScale() const { return textScale_; }
    const std::optional<QString>& notice() const { return notice_; }
    int alertsHeight() const { return alertsHeight_; }
    bool playPending() const { return playPending_; }
    bool rehearsalPending() const { return bool(pendingRehearsal_); }

    // The parts on screen; null while not shown.
    KivoPanelHost* panelHost() const;
    KivoTopBar* topBar() const;
    KivoAlertStack* alerts() const;
    // The desk body while both decks show; else null.
    KivoDeskBody* body() const;
    // What the panel host shows as the body: the desk body or the hidden deck's body.
    QWidget* bodyShown() const;
    SpeakerRehearsalConfirm* rehearsal() const;
    QWidget* failureShown() const;
    // The failure view, the wait indicator, the too-small notice or the desk.
    QWidget* pageShown() const;

    // Actions of the desk.
    void togglePlay(DeckId deck);
    // The deck through the sound gate, then the further decks one after another.
    QCoro::Task<void> play(DeckId deck, QList<DeckId> further = {});
    QCoro::Task<void> triggerJingle(int pad);
    void confirmRehearsal();
    void cancelRehearsal();
    void openDeckSheet(DeckId deck);
    void openMusic(DeckId deck);
    void openMenu();
    void openOutputOrSoundState();
    void openOutput();
    void openSoundState();
    void resumeSound();
    void returnFromPanic();
    void goHome();
    // Hides the notice bar.
    void hidePadRefusal();

    // The back guard on the desk route: true when leaving is allowed.
    bool allowsBack();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Stage;
    void dependenciesChanged();
    void followVisibility();
    QCoro::Task<void> open();
    void followController();
    void refresh();
    void layoutDesk();
    QWidget* waitIndicator();
    QWidget* failureView();
    KivoLayoutState& ownLayout();
    void buildDesk();
    void updateDesk();
    void placeDesk();
    void placeDeskSoon();
    void rebuildBody();
    KivoTopBar::Inputs topBarInputs();
    std::optional<KivoTopBarItemFaces> recordSetFaces();
    void rebuildTopBar();
    void outputChanged();
    void rebuildAlerts();
    void panelsChanged();
    void rebuildTooSmall();
    void syncAlertsHeight();
    void showNotice(std::optional<QString> text);
    void showPadRefusal(std::optional<JingleTriggerOutcome> outcome);
    void tellLiveVoiceFailure();
    void askRehearsal(std::function<void()> retry);
    void dropRehearsal();
    Route* ownRoute() const;
    QWidget* gate(QWidget* child);
    KivoDisplayMetrics displayMetrics() const;
    // Runs an action of a click: an error is logged, never thrown on.
    void guarded(const char* what, const std::function<void()>& action);
    // Runs a task nobody awaits; an error is logged.
    void start(QCoro::Task<void> task, const char* what);

    Inputs inputs_;
    std::shared_ptr<KivoEngineHost> host_;
    bool hostTaken_ = false;
    // Owned by the host; gone when the host let its parts go.
    QPointer<KivoController> controller_;
    std::optional<QString> failure_;
    QPointer<Route> route_;
    bool guardsBack_ = false;
    bool tabletSized_ = false;
    KivoStageForm form_ = KivoStageForm::phone;
    KivoArrangementChoice choice_;
    KivoModuleFootprint footprint_;
    double textScale_ = 1;
    std::optional<QString> notice_;
    int alertsHeight_ = 0;
    bool alertsSyncPending_ = false;
    bool placePending_ = false;
    KivoAlertDismissals* dismissals_;
    TimerHandle noticeTimer_;
    std::function<void()> pendingRehearsal_;
    bool playPending_ = false;
    QPointer<LiveVoice> liveVoice_;
    KivoShrinkFrame* frame_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* wait_ = nullptr;
    QPointer<KivoDeskFailureView> failureView_;
    bool failurePhone_ = false;
    KivoLayoutState* ownLayout_ = nullptr;
    QPointer<KivoTooSmallNotice> tooSmall_;
    Stage* stage_;
    int musicPanels_ = 0;
    QList<QMetaObject::Connection> connections_;
    // Listener keys on the controller's holders.
    struct Listeners {
        int topBar = 0;
        int tooSmallTopBar = 0;
        int deckA = 0;
        int deckB = 0;
        int output = 0;
    } listeners_;
    std::shared_ptr<bool> alive_;
};

}  // namespace quorvalen
