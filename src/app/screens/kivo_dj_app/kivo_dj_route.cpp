/*
 * Builds the desk page in two stages: a dark box while the engine host opens, then the screen with
 * its modules, panels and deck surfaces. The constructor starts open, which ends in buildInDark;
 * that runs wire first when the engine opened, and builds a bare screen when it did not. The
 * blocks made here read state from the host's parts and the controller's holders, and send user
 * input back to them. Content that depends on a library or composer still loading sits in a
 * Pending box. Coroutines may finish after the page has gone, so they test a flag or a guarded
 * pointer before touching it.
 */
#include "screens/kivo_dj_app/kivo_dj_route.h"

#include <QDebug>
#include <QFuture>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoro/QCoroFuture>
#include <algorithm>

#include "core/async/detach.h"
#include "navigation/navigator.h"
#include "platform/permissions.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "screens/kivo_dj/controllers/controller_hub.h"
#include "screens/kivo_dj/controllers/kivo_controller_panel.h"
#include "screens/kivo_dj/deck/deck_surfaces.h"
#include "screens/kivo_dj/deck/kivo_deck_sheet_opener.h"
#include "screens/kivo_dj/deck/kivo_full_deck_body.h"
#include "screens/kivo_dj/deck/kivo_track_overview.h"
#include "screens/kivo_dj/deck/kivo_wave_strip.h"
#include "screens/kivo_dj/deck/passage_control.h"
#include "screens/kivo_dj/fx/effects_widgets.h"
#include "screens/kivo_dj/jingles/jingle_record_screen.h"
#include "screens/kivo_dj/jingles/jingle_recorder.h"
#include "screens/kivo_dj/kivo_dj_screen.h"
#include "screens/kivo_dj/layout/kivo_arrangement.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/library/kivo_music_library_panel.h"
#include "screens/kivo_dj/modules/kivo_modular_slots.h"
#include "screens/kivo_dj/modules/kivo_module_chooser.h"
#include "screens/kivo_dj/outputs/kivo_output_panel.h"
#include "screens/kivo_dj/recording/set_recording_panel.h"
#include "screens/kivo_dj/modules/kivo_phone_pages.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_dj_actions.h"
#include "screens/kivo_dj/state/kivo_engine_host.h"
#include "screens/kivo_dj/state/kivo_holder_listeners.h"
#include "screens/kivo_dj/state/kivo_media_parts.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "screens/kivo_dj/voice/kivo_live_voice_part.h"
#include "screens/kivo_dj/voice/kivo_voice_part.h"
#include "screens/kivo_dj/voice/voice_composer.h"
#include "screens/kivo_dj/voice/voice_panel.h"
#include "screens/kivo_dj/widgets/kivo_bottom_row.h"
#include "screens/kivo_dj_app/kivo_app_host.h"
#include "theme/always_dark_theme.h"

namespace quorvalen {

namespace {

// Span handed to a deck's lane in the phone form; the other forms get the value below. scratchLane
// chooses when it builds the lane, so a lane keeps the span it was made with.
constexpr double kPhoneSpan = 6.4;
constexpr double kSpan = 11;
constexpr Millis kNoticeDuration{5000};

QWidget* darkBox(QWidget* parent = nullptr) {
    auto* box = new QWidget(parent);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    // The top byte is alpha: 0xFF makes the box fully opaque, so nothing behind the page shows
    // during the opening.
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF0A0A0C));
    box->setPalette(palette);
    return box;
}

QVBoxLayout* fillLayout(QWidget* box) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

// An empty box until a pending value arrives, then what is built from it.
class KivoDjRoute::Pending : public QWidget {
public:
    // A zero-size box takes up no room until its content comes; awaitThenBuild lifts the fixed
    // size again.
    explicit Pending(bool zeroSize) {
        fillLayout(this);
        if (zeroSize) setFixedSize(0, 0);
    }

    // The content is built under the box.
    template <typename T>
    void await(QFuture<T> pending, std::function<QWidget*(T, QWidget* parent)> build) {
        detach(awaitThenBuild(QPointer<Pending>(this), std::move(pending), std::move(build)), "kivo_dj_route");
    }

private:
    // Static, with its arguments by value: the coroutine's frame owns the future and the builder,
    // and the box is reached only through the guarded pointer, as it may be deleted during the
    // wait.
    template <typename T>
    static QCoro::Task<void> awaitThenBuild(QPointer<Pending> self, QFuture<T> pending,
                                            std::function<QWidget*(T, QWidget*)> build) {
        T value = co_await pending;
        // The builder is skipped too, so a builder may count on its box being alive when it runs.
        if (!self) co_return;
        QWidget* content = build(std::move(value), self);
        // A builder answers null when the value it waited for is missing; the box then stays empty
        // at the size it had.
        if (!content) co_return;
        // Undoes setFixedSize, which had set both the minimum and the maximum to 0. Without this
        // the content would be held at 0 by 0.
        self->setMinimumSize(0, 0);
        self->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        self->layout()->addWidget(content);
    }

public:
    // Kept for as long as the box lives.
    void keep(std::shared_ptr<void> value) { kept_ = std::move(value); }

private:
    std::shared_ptr<void> kept_;
};

// The body of a deck that fills the desk, following the controller's holders.
class KivoDjRoute::HiddenDeck : public QWidget {
public:
    HiddenDeck(KivoDjRoute& route, DeckId hidden, QWidget* parent)
        : QWidget(parent), route_(route), controller_(route.controller()) {
        fillLayout(this);
        const KivoModularSlots* moduleSlots = route.slots_.get();
        // Taken once, when the body is built, and never updated: the opener, the body's inputs and
        // the bottom row all use this same form even if the page is resized later.
        form_ = route.formOf(moduleSlots);
        opener_.emplace(KivoDeckSheetOpener::Inputs{
            route.panels_.get(), route.catalog(), [this] { return form_; },
            [&route](DeckId deck) { return route.sheetSize(deck); },
            [this](DeckId deck) -> ListenableValue<KivoDeckView>& { return controller_.deck(deck); }});
        // Built before the listeners are added, because refresh goes through body_ without a null
        // check. The opener has to exist by the time the settings callback runs.
        body_ = new KivoFullDeckBody(inputs(hidden), this);
        layout()->addWidget(body_);
        for (auto* holder : {&controller_.deckA, &controller_.deckB})
            listeners_.follow(*holder, [this] { refresh(); });
        listeners_.follow(controller_.mixer, [this] { refresh(); });
        listeners_.follow(controller_.meterZones, [this] { refresh(); });
        // The strip is updated directly as well as through the body's new inputs, since the strip
        // made by buildWave is tracked here.
        listeners_.follow(controller_.waves, [this] {
            if (wave_) wave_->setView(controller_.waves.value());
            refresh();
        });
        // The row's view is not among the body's inputs, so only the row itself needs the change.
        listeners_.follow(controller_.bottomRow, [this] {
            if (bottom_) bottom_->setView(controller_.bottomRow.value());
        });
    }

private:
    // Which deck is hidden is read back from the body's present inputs, so it is kept in one place
    // and survives every refresh.
    void refresh() { body_->setInputs(inputs(body_->inputs().hiddenDeck)); }

    KivoFullDeckBody::Inputs inputs(DeckId hidden) {
        KivoController& c = controller_;
        KivoDjRoute& route = route_;
        const std::optional<KivoMeterZones>& zones = c.meterZones.value();
        KivoFullDeckBody::Inputs in;
        in.hiddenDeck = hidden;
        in.form = form_;
        in.layout = &route.host_->layout();
        in.viewA = c.deckA.value();
        in.viewB = c.deckB.value();
        in.mixerView = c.mixer.value();
        in.waveView = c.waves.value();
        in.positions = &c.wavePositions;
        // Without meter zones both limits are passed as 0.
        in.yellow = zones ? zones->yellow : 0.0;
        in.red = zones ? zones->red : 0.0;
        in.scheduler = &route.scope_.scheduler();
        in.onPlay = [this](DeckId deck) { KivoDjActions::of(this).togglePlay()(deck); };
        // The lambda captures nothing and takes the controller and deck as arguments, which are
        // stored in the coroutine's frame. Captures would belong to the temporary lambda and be
        // gone once cueDown suspends. The controller is still only a reference and must outlive
        // the task.
        in.onCueDown = [&c](DeckId deck) {
            detach([](KivoController& on, DeckId d) -> QCoro::Task<void> { co_await on.cueDown(d); }(c, deck),
                   "kivo_dj_route");
        };
        in.onCueUp = [&c](DeckId deck) { c.cueUp(deck); };
        in.onSync = [&c](DeckId deck) { c.sync(deck); };
        in.onTrack = [&route](DeckId deck) { route.openMusic(deck, route.slots_.get()); };
        in.onSettings = [this](DeckId deck) { opener_->openDeckSheet(deck); };
        in.onStopHidden = [&c](DeckId deck) { c.stopHiddenDeck(deck); };
        in.onVolumeA = [&c](double v) { c.setVolume(DeckId::a, v); };
        in.onVolumeB = [&c](double v) { c.setVolume(DeckId::b, v); };
        in.onCrossfader = [&c](double v) { c.setCrossfader(v); };
        // Called by the body when it wants a strip. The latest one is remembered in wave_, so that
        // the waves listener can reach it.
        in.buildWave = [this](DeckId shown, double span) {
            KivoWaveStrip::Inputs strip;
            strip.wrapLane = [this](DeckId deck, QWidget* lane) { return route_.scratchLane(deck, lane); };
            strip.deck = shown;
            strip.view = controller_.waves.value();
            strip.positions = &controller_.wavePositions;
            strip.span = span;
            wave_ = new KivoWaveStrip(std::move(strip));
            return wave_.data();
        };
        in.buildBottom = [this] {
            KivoBottomRow::Inputs row;
            row.view = controller_.bottomRow.value();
            row.stageForm = form_;
            row.onJingle = [this](int pad) { KivoDjActions::of(this).triggerJingle()(pad); };
            row.jinglesPanel = [this](QPoint) { return route_.jinglesScreen(); };
            // Only the phone form's row gets the module slots; in the other forms it is given
            // null.
            row.moduleSlots = form_ == KivoStageForm::phone ? route_.slots_.get() : nullptr;
            row.liveVoice = route_.liveVoice();
            bottom_ = new KivoBottomRow(std::move(row), route_.scope_.scheduler(), this);
            return bottom_.data();
        };
        in.wrapOverview = [this](DeckId deck, KivoTrackOverview* child) { return route_.overviewTouch(deck, child); };
        return in;
    }

    KivoDjRoute& route_;
    KivoController& controller_;
    KivoStageForm form_;
    std::optional<KivoDeckSheetOpener> opener_;
    KivoFullDeckBody* body_ = nullptr;
    // Guarded pointers: they turn null when the widget is deleted, and the listeners test them
    // before use.
    QPointer<KivoWaveStrip> wave_;
    QPointer<KivoBottomRow> bottom_;
    // Declared last and so destroyed first, while the members its callbacks use still exist.
    KivoHolderListeners listeners_;
};

// The phone form's pages, built again when whether both decks hold a track changes.
class KivoDjRoute::PhonePages : public QWidget {
public:
    PhonePages(KivoDjRoute& route, QWidget* parent) : QWidget(parent), route_(route), controller_(route.controller()) {
        fillLayout(this);
        build();
        for (auto* holder : {&controller_.deckA, &controller_.deckB})
            listeners_.follow(*holder, [this] {
                // Decks report many changes, but only a different answer rebuilds the pages. With
                // a track on A alone the flag is false; loading B turns the answer true and
                // rebuilds, while a later change on A that keeps a track there does not.
                if (bothHoldTracks() != passageShown_) build();
            });
        listeners_.follow(controller_.bottomRow, [this] {
            if (bottom_) bottom_->setView(controller_.bottomRow.value());
        });
    }

private:
    bool bothHoldTracks() const { return controller_.deckA.value().hasTrack && controller_.deckB.value().hasTrack; }

    void build() {
        // Null on the first call from the constructor. Later the old pages are hidden at once,
        // since deleteLater leaves them in place until the event loop runs.
        if (pages_) {
            // The old pages may hold the sender of the change.
            pages_->hide();
            pages_->deleteLater();
        }
        // Stored before the pages are made, as both the passage control below and the next
        // comparison in the listener depend on it.
        passageShown_ = bothHoldTracks();
        KivoBottomRow::Inputs row;
        row.view = controller_.bottomRow.value();
        row.stageForm = KivoStageForm::phone;
        row.onJingle = [this](int pad) { KivoDjActions::of(this).triggerJingle()(pad); };
        row.jinglesPanel = [this](QPoint) { return route_.jinglesScreen(); };
        row.liveVoice = route_.liveVoice();
        bottom_ = new KivoBottomRow(std::move(row), route_.scope_.scheduler(), this);
        // The control for passing between decks exists only while both hold a track; otherwise the
        // pages receive null.
        QWidget* passage = passageShown_
                               ? new PassageControl(route_.host_->part<KivoTransitionPart>().controller())
                               : nullptr;
        pages_ = new KivoPhonePages(*route_.catalog(), route_.host_->layout(), bottom_, passage, this);
        layout()->addWidget(pages_);
    }

    KivoDjRoute& route_;
    KivoController& controller_;
    QPointer<KivoPhonePages> pages_;
    QPointer<KivoBottomRow> bottom_;
    bool passageShown_ = false;
    // Last member, hence the first destroyed, before the pointers and flag that its callbacks
    // read.
    KivoHolderListeners listeners_;
};

KivoDjRoute::KivoDjRoute(AppScope& scope, Navigator* navigator, QWidget* parent)
    : QWidget(parent), scope_(scope), navigator_(navigator), panels_(std::make_unique<KivoPanelController>()) {
    KivoPanelController* panels = panels_.get();
    // Captures the panel controller's plain pointer. That holds because panels_ is declared before
    // lock_ and is therefore destroyed after it.
    lock_ = std::make_unique<KivoTouchLock>([panels] { panels->close(); });
    content_ = new QWidget;
    fillLayout(content_);
    fillLayout(this)->addWidget(new AlwaysDarkTheme(content_, this));
    // The dark box must exist before the opening starts, because buildInDark hides and deletes it
    // without a null check.
    dark_ = darkBox(content_);
    dark_->setObjectName(openingKey());
    content_->layout()->addWidget(dark_);

    if (KivoEngineHost* host = scope.kivoEngineHost()) {
        // Takes a share of the host, so it stays alive as long as the page does; this needs a host
        // already owned by a shared pointer.
        host_ = host->shared_from_this();
        openingStarted_ = true;
        detach(open(host_), "kivo_dj_route");
    } else {
        // Without a host there is nothing to open; the screen shows the failure.
        opened_ = false;
        buildInDark();
    }
}

KivoDjRoute::~KivoDjRoute() {
    *alive_ = false;
    // Covers a page closed while the engine is still opening: no screen was built, yet the host
    // was asked to open, so the leaving is started from here. A page that never had a host skips
    // it.
    if (!screenBuilt_ && openingStarted_ && host_) detach(host_->leaveKivo(), "kivo_dj_route");
    // The screen and the panels go before the lock and the panel controller they use.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // Comes after the child widgets are deleted, so none of them meets a disposed panel
    // controller.
    panels_->dispose();
}

QCoro::Task<void> KivoDjRoute::open(std::shared_ptr<KivoEngineHost> host) {
    // Copied before the wait. The destructor sets the shared flag to false, and the copy can be
    // read even when the page no longer exists. The host parameter likewise keeps the host alive
    // through the wait.
    const std::shared_ptr<bool> alive = alive_;
    bool opened = true;
    try {
        co_await host->open();
    } catch (const std::exception& error) {
        // Kept in a local, because the page's own fields may not be touched until the flag has
        // been checked.
        opened = false;
        qWarning().noquote() << "kivo_dj_route: the engine did not open:" << error.what();
    }
    if (!*alive) co_return;
    opened_ = opened;
    buildInDark();
}

void KivoDjRoute::buildInDark() {
    // Tests whether an outcome is known, not whether it was good: an empty opened_ stops here,
    // while false goes on and builds the screen without any wiring. The first condition keeps a
    // second call from building twice.
    if (screenBuilt_ || !opened_) return;
    screenBuilt_ = true;
    KivoDjScreen::Inputs in;
    in.host = host_;
    in.scope = &scope_;
    in.scheduler = &scope_.scheduler();
    in.panels = panels_.get();
    in.lock = lock_.get();
    in.noticeDuration = kNoticeDuration;
    in.channels = channels();
    if (*opened_) {
        // Has to run first: the slots and the catalogue used in the inputs below are null until
        // wire has made them. The outcome can be true only if there was a host, which wire
        // dereferences.
        wire();
        KivoController* controller = &this->controller();
        in.moduleSlots = slots_.get();
        in.jinglesScreen = [this](QPoint) { return jinglesScreen(); };
        in.liveVoice = liveVoice();
        in.scratchLane = [this](DeckId deck, QWidget* lane) -> QWidget* { return scratchLane(deck, lane); };
        in.overviewTouch = [this](DeckId deck, KivoTrackOverview* child) -> QWidget* {
            return overviewTouch(deck, child);
        };
        // The passage control, the jingles and the other surfaces are handed over as functions, so
        // each one is built when the screen asks for it.
        in.passage = [this](QWidget*) -> QWidget* {
            return new PassageControl(host_->part<KivoTransitionPart>().controller());
        };
        KivoMenuDestinations destinations;
        destinations.effects = [this] { openEffects(); };
        destinations.jingles = [this] { panels_->showLarge(jinglesScreen()); };
        destinations.recordSet = [this] { openSetRecording(); };
        destinations.output = [this] { panels_->showLarge(outputPanel(this)); };
        destinations.chooseModules = [this] { openModuleChooser(); };
        destinations.controller = [this] { openController(); };
        in.outputPanel = [this](QWidget* context) { return outputPanel(context); };
        destinations.leave = [this] { leaveKivo(); };
        in.menuDestinations = destinations;
        // The form and sheet size are asked for through functions, so a sheet follows the page's
        // size at the time, unlike the fixed form of a hidden deck's body.
        in.deckSheetOpener.emplace(KivoDeckSheetOpener::Inputs{
            panels_.get(), catalog(), [this] { return formOf(slots_.get()); },
            [this](DeckId deck) { return sheetSize(deck); },
            [controller](DeckId deck) -> ListenableValue<KivoDeckView>& { return controller->deck(deck); }});
    }
    screen_ = new KivoDjScreen(std::move(in), content_);
    content_->layout()->addWidget(screen_);
    // The screen is already in the layout at this point, so no empty page shows between the two.
    // Clearing the pointer afterwards keeps no reference to a widget awaiting deletion.
    dark_->hide();
    dark_->deleteLater();
    dark_ = nullptr;
}

void KivoDjRoute::wire() {
    KivoEngineHost& host = *host_;
    // The catalogue is made once and then kept, as the slots are given a reference to it.
    if (!catalog_) {
        // The tempo part joins the desk through the catalogue's tempo and key module.
        catalog_.emplace(KivoModuleCatalog::fromOwners(
            {host.part<KivoMixerPart>(), *lock_, [this] { openEffects(); }, host.part<KivoDeckFeaturesPart>(),
             host.part<KivoTempoPart>(), host.part<KivoOutputs>().outputService(),
             host.part<KivoEffectsPart>().controller(), host.part<KivoSetRecordingPart>().recorder()}));
    }
    // Made after the catalogue. Both builders run later and go back through this page to make the
    // hidden deck's body or the phone pages.
    slots_ = std::make_unique<KivoModularSlots>(
        *catalog_, host.layout(), [this](QWidget* context, DeckId hidden) { return hiddenDeckBody(context, hidden); },
        [this](QWidget* context) { return phonePages(context); });
}

KivoController& KivoDjRoute::controller() const {
    if (!host_) throw KivoStateError(QStringLiteral("The Kivo DJ controller is not initialized"));
    return host_->controller();
}

std::shared_ptr<platform::MethodChannels> KivoDjRoute::channels() const { return kivoDeskChannels(scope_); }

KivoStageForm KivoDjRoute::formOf(const KivoModularSlots* moduleSlots) const {
    // Without slots or a host a default footprint stands in, so the form then depends on the
    // page's size alone.
    const KivoModuleFootprint footprint =
        moduleSlots && host_ ? moduleSlots->footprint(host_->layout().modules()) : KivoModuleFootprint{};
    return chooseKivoArrangement(QSizeF(size()), footprint).form();
}

QSize KivoDjRoute::sheetSize(DeckId) const {
    // From the screen the desk is on, not the page: a sheet opened over a short page still fits the screen.
    const QScreen* on = QWidget::screen();
    const int screenHeight = on ? on->size().height() : height();
    // The product is cut to a whole number before the lower limit applies: a screen 768 high gives
    // 460.8, so 460, while one 500 high gives about 300 and is raised to 350. Without a screen the
    // page's own height is used.
    return {kSheetWidth, std::max(kSheetLeastHeight, int(screenHeight * 0.6))};
}

// Made under the context, so that the parts find their language as they are built.
QWidget* KivoDjRoute::hiddenDeckBody(QWidget* context, DeckId deck) { return new HiddenDeck(*this, deck, context); }

DeckOverviewTouch* KivoDjRoute::overviewTouch(DeckId deck, QWidget* child) {
    KivoController& c = controller();
    // Joins the deck's seek control with the shared wave positions; the same wrapper serves the
    // screen's overview and the phone strip.
    return new DeckOverviewTouch(host_->part<KivoDeckFeaturesPart>().seek(deck), c.wavePositions, scope_.scheduler(),
                                 child);
}

DeckSeekLane* KivoDjRoute::scratchLane(DeckId deck, QWidget* child) {
    controller();  // throws without one
    auto& features = host_->part<KivoDeckFeaturesPart>();
    const bool phone = formOf(slots_.get()) == KivoStageForm::phone;
    // Two layers around the child: the scratch lane lies directly on it and the seek lane encloses
    // both. Only the phone form adds the overview strip; the others pass null.
    return new DeckSeekLane(features.seek(deck), phone ? kPhoneSpan : kSpan,
                            new ScratchLane(features.scratch(deck), child), phone ? phoneStrip(deck) : nullptr);
}

DeckOverviewTouch* KivoDjRoute::phoneStrip(DeckId deck) {
    KivoController& c = controller();
    auto* box = new QWidget;
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    // Alpha 0xB3 is 179 of 255, about 70 % opaque, so what lies under the strip shows through
    // faintly.
    palette.setColor(QPalette::Window, QColor::fromRgba(0xB30A0A0C));
    box->setPalette(palette);
    // Reads the holder at each call, so the listener below gets the current wave of this deck and
    // not the one from when the strip was built.
    const auto waveOf = [&c, deck] { return deck == DeckId::a ? c.waves.value().deckA : c.waves.value().deckB; };
    auto* overview = new KivoTrackOverview({deck, waveOf(), &c.wavePositions});
    fillLayout(box)->addWidget(overview);
    DeckOverviewTouch* touch = overviewTouch(deck, box);
    QPointer<KivoTrackOverview> watched(overview);
    // The overview is watched through a guarded pointer, and the key is what the removal below
    // needs.
    const int key = c.waves.addListener([watched, waveOf, deck, &c] {
        if (watched) watched->setInputs({deck, waveOf(), &c.wavePositions});
    });
    // Ties the listener's life to the overview's, so rebuilt lanes leave none behind on the
    // controller. The signal comes from the base destructor, so the handler uses only the
    // controller and the key; the controller must still exist then.
    connect(overview, &QObject::destroyed, overview, [&c, key] { c.waves.removeListener(key); });
    return touch;
}

QWidget* KivoDjRoute::phonePages(QWidget* context) {
    controller();  // throws without one
    return new PhonePages(*this, context);
}

// Returns at once with an empty box, which is filled when the library arrives. It needs a host;
// the callers wired in buildInDark exist only after a successful opening.
QWidget* KivoDjRoute::jinglesScreen(JinglesOpening opening) {
    auto* box = new Pending(false);
    box->await<std::shared_ptr<JingleLibrary>>(
        host_->part<KivoJinglesPart>().library(), [this, opening](std::shared_ptr<JingleLibrary> library, QWidget* parent) -> QWidget* {
            if (!library) return nullptr;
            JinglesScreen::Inputs in;
            in.library = std::move(library);
            in.outputs = &host_->part<KivoOutputs>();
            in.touchLock = lock_.get();
            // Recording replaces the large panel with a new screen, whose back action makes a
            // fresh jingles screen in turn. The phrase action opens a small centred panel instead.
            in.onRecord = [this] { panels_->showLarge(jingleRecordScreen()); };
            in.onPhrase = [this] { panels_->showSmall(voicePanel(), KivoPanelSide::center); };
            in.opening = opening;
            return new JinglesScreen(std::move(in), parent);
        });
    return box;
}

QWidget* KivoDjRoute::jingleRecordScreen() {
    auto* box = new Pending(false);
    box->await<std::shared_ptr<JingleLibrary>>(
        host_->part<KivoJinglesPart>().library(), [this](std::shared_ptr<JingleLibrary> library, QWidget* parent) -> QWidget* {
            if (!library) return nullptr;
            KivoEngineHost& host = *host_;
            KivoOutputs& outputs = host.part<KivoOutputs>();
            platform::PluginRegistry* plugins = scope_.plugins();
            JingleRecorder::Inputs recorder;
            // Copied and not moved, because the screen's own inputs still need the library further
            // down.
            recorder.library = library;
            recorder.session = &outputs.audioSession();
            recorder.setRecording = &host.part<KivoActivitiesPart>().recordingShown();
            recorder.snapshots = host.snapshots();
            recorder.routes = &outputs.routes();
            recorder.recorders = plugins ? plugins->audioRecorder.get() : nullptr;
            recorder.scheduler = &scope_.scheduler();
            const QString temporary = scope_.directories().temporary;
            recorder.temporaryDirectory = [temporary] { return temporary; };
            JingleRecordScreen::Inputs in;
            // The closure holds its own copy of the inputs, so each call creates a recorder from
            // the same settings. The objects given by pointer are not owned and must outlive it.
            in.createRecorder = [recorder] { return JingleRecorder::create(recorder); };
            in.library = std::move(library);
            in.outputs = &outputs;
            in.touchLock = lock_.get();
            in.onBack = [this] { panels_->showLarge(jinglesScreen(JinglesOpening::list)); };
            in.onUseFile = [this] { panels_->showLarge(jinglesScreen(JinglesOpening::loadFile)); };
            in.onPhrase = [this] { panels_->showSmall(voicePanel(), KivoPanelSide::center); };
            // Without a registry or a permissions service the action for opening the settings
            // stays unset.
            std::shared_ptr<platform::Permissions> permissions = plugins ? plugins->permissions : nullptr;
            if (permissions)
                in.openSettings = [permissions]() -> QCoro::Task<bool> { co_return co_await permissions->openAppSettings(); };
            return new JingleRecordScreen(std::move(in), parent);
        });
    return box;
}

// Uses the zero-size box, so the small panel takes no room of its own until the composer is ready.
QWidget* KivoDjRoute::voicePanel() {
    auto* box = new Pending(true);
    box->await<std::shared_ptr<VoiceComposer>>(
        host_->part<KivoVoicePart>().composer(), [this, box](std::shared_ptr<VoiceComposer> composer, QWidget* parent) -> QWidget* {
            if (!composer) return nullptr;
            // The panel receives the composer by reference, so the box takes a share before the
            // callback's own one ends. The plain box pointer is valid here, as the builder runs
            // only while the box lives.
            box->keep(composer);
            return new VoicePanel(*composer, channels(), scope_.scheduler(), {}, parent);
        });
    return box;
}

LiveVoice* KivoDjRoute::liveVoice() const {
    // Asks for the part in the form that may answer null, since a desk can be without live voice;
    // a missing host gives null as well.
    auto* part = host_ ? host_->maybePart<KivoLiveVoicePart>() : nullptr;
    return part ? &part->liveVoice() : nullptr;
}

void KivoDjRoute::openMusic(DeckId deck, const KivoModularSlots* moduleSlots) {
    MusicLibrary* library = host_->part<KivoLibraryPart>().library();
    // A missing library is logged and the panels stay as they are.
    if (!library) {
        qWarning().noquote() << "kivo_dj_route: no music library to open";
        return;
    }
    panels_->showLarge(new KivoMusicLibraryPanel(*library, deck, formOf(moduleSlots), scope_.scheduler(), channels()));
}

void KivoDjRoute::openEffects() {
    panels_->showLarge(new EffectsPanel(host_->part<KivoEffectsPart>().controller(), *lock_, formOf(slots_.get())));
}

// The context becomes the panel's parent: the menu passes this page, while the screen passes a
// widget of its own. The last snapshot goes in beside the snapshot source.
QWidget* KivoDjRoute::outputPanel(QWidget* context) {
    KivoController& c = controller();
    return new KivoOutputPanel(formOf(slots_.get()), c.outputReading(), host_->part<KivoOutputs>().outputService(),
                               *host_->snapshots(), c.lastSnapshot(), context);
}

void KivoDjRoute::openSetRecording() {
    auto& recording = host_->part<KivoSetRecordingPart>();
    panels_->showLarge(
        new SetRecordingPanel(formOf(slots_.get()), recording.recorder(), recording.library(), this));
}

void KivoDjRoute::openModuleChooser() {
    panels_->showLarge(
        new KivoModuleChooser(formOf(slots_.get()), *catalog_, host_->layout(), scope_.sharedPreferences(), this));
}

void KivoDjRoute::openController() {
    // The controller hub may be missing, and the null is passed on to the panel.
    panels_->showLarge(new KivoControllerPanel(formOf(slots_.get()), host_->maybePart<ControllerHub>(), this));
}

// The pop waits for the next turn of the event loop, so the menu action that asked for it returns
// before its page can be removed.
void KivoDjRoute::leaveKivo() {
    // Dropped when the page goes first.
    QTimer::singleShot(0, this, [navigator = navigator_] {
        // The navigator is held by a guarded pointer and may have gone by now; with nothing to pop
        // back to, the page stays.
        if (navigator && navigator->canPop()) navigator->pop();
    });
}

}  // namespace quorvalen
