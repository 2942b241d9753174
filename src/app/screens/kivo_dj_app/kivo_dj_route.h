#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <memory>
#include <optional>

#include "screens/kivo_dj/jingles/jingles_screen.h"
#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/models/deck_id.h"
#include "screens/kivo_dj/modules/kivo_module_catalog.h"

namespace quorvalen {

namespace platform {
class MethodChannels;
}

class AppScope;
class DeckOverviewTouch;
class DeckSeekLane;
class KivoController;
class KivoDjScreen;
class KivoEngineHost;
class KivoModularSlots;
class KivoPanelController;
class KivoTouchLock;
class KivoTrackOverview;
class LiveVoice;
class Navigator;

// The page behind "/kivo-dj": opens the application's engine host for the desk, shows a dark box
// until the engine is born, then the desk screen, wired with the modules, panels and per-deck
// surfaces built here. Owns the desk's panel controller and touch lock. The blocks that need the
// desk controller throw "The Kivo DJ controller is not initialized" while the host has none.
class KivoDjRoute : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSheetWidth = 416;
    static constexpr int kSheetLeastHeight = 350;

    static QString openingKey() { return QStringLiteral("kivoDjOpening"); }

    KivoDjRoute(AppScope& scope, Navigator* navigator, QWidget* parent = nullptr);
    ~KivoDjRoute() override;

    KivoEngineHost* host() const { return host_.get(); }
    // None while the host opens.
    std::optional<bool> opened() const { return opened_; }
    bool screenBuilt() const { return screenBuilt_; }
    KivoDjScreen* screen() const { return screen_; }
    KivoPanelController& panels() const { return *panels_; }
    KivoTouchLock& lock() const { return *lock_; }
    // Set by the wiring.
    const KivoModularSlots* moduleSlots() const { return slots_.get(); }
    const KivoModuleCatalog* catalog() const { return catalog_ ? &*catalog_ : nullptr; }

    // The form the desk takes on this page for the modules shown.
    KivoStageForm formOf(const KivoModularSlots* moduleSlots) const;
    // 416 wide, 0.6 of the page's height but at least 350 high.
    QSize sheetSize(DeckId deck) const;
    QWidget* hiddenDeckBody(QWidget* context, DeckId deck);
    DeckOverviewTouch* overviewTouch(DeckId deck, QWidget* child);
    DeckSeekLane* scratchLane(DeckId deck, QWidget* child);
    DeckOverviewTouch* phoneStrip(DeckId deck);
    QWidget* phonePages(QWidget* context);
    QWidget* jinglesScreen(JinglesOpening opening = JinglesOpening::list);
    QWidget* jingleRecordScreen();
    QWidget* voicePanel();
    // None when the host has no live voice.
    LiveVoice* liveVoice() const;
    void openMusic(DeckId deck, const KivoModularSlots* moduleSlots);
    void openEffects();
    // The output screen (made under the context, whose language it speaks), the set recording screen and
    // the module choice, as large panels.
    QWidget* outputPanel(QWidget* context);
    void openSetRecording();
    void openModuleChooser();
    // The controller screen over the host's controller support (it says so where there is none).
    void openController();
    // Pops this page after the current frame, if it is still there and the navigator can.
    void leaveKivo();

private:
    class Pending;
    class HiddenDeck;
    class PhonePages;
    QCoro::Task<void> open(std::shared_ptr<KivoEngineHost> host);
    void buildInDark();
    void wire();
    KivoController& controller() const;
    std::shared_ptr<platform::MethodChannels> channels() const;

    AppScope& scope_;
    QPointer<Navigator> navigator_;
    std::unique_ptr<KivoPanelController> panels_;
    std::unique_ptr<KivoTouchLock> lock_;
    std::shared_ptr<KivoEngineHost> host_;
    bool openingStarted_ = false;
    std::optional<bool> opened_;
    bool screenBuilt_ = false;
    std::optional<KivoModuleCatalog> catalog_;
    std::unique_ptr<KivoModularSlots> slots_;
    QWidget* content_ = nullptr;
    QWidget* dark_ = nullptr;
    KivoDjScreen* screen_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvalen
