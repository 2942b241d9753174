/*
 * Builds the sound-profile page and keeps what it shows in step with the flow state. The
 * constructor wires a state object to its services and puts the loader, an empty page and the
 * three views into one stack inside the branded shell. From then on rebuild() is the single path
 * to the screen: it reads the flow state, hands the matching view fresh props and shows that page.
 * The callbacks in those props start work on the state object, whose stateChanged signal leads
 * back to rebuild(). Show, resize and language events run the same method, so it must stay cheap
 * to repeat.
 */
#include "screens/sound_profile/screen/sound_profile_screen.h"

#include <QEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "navigation/orientation_lock.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/sound_profile/screen/sound_profile_intro_view.h"
#include "screens/sound_profile/screen/sound_profile_result_view.h"
#include "screens/sound_profile/screen/sound_profile_session_view.h"
#include "screens/sound_profile/state/sound_profile_screen_state.h"
#include "widgets/app_notification_overlay.h"
#include "widgets/branded_background_shell.h"
#include "widgets/slide_in_effect.h"

namespace quorvalen {

// The order matters at the end: the pages and the shell must exist before stateChanged is
// connected, because rebuild() uses both, and the connection must stand before bootstrap starts.
SoundProfileScreen::SoundProfileScreen(AppScope& scope, PreferenceEngineService::MicrosecondClock clock,
                                       QWidget* parent)
    : QWidget(parent), scheduler_(scope.scheduler()) {
    setObjectName("sound_profile_screen");
    // The clock is moved into the engine service, so the parameter must not be used after this
    // line.
    SoundProfileScreenState::Parts parts{PreferenceEngineService(std::move(clock))};
    // The store lives as long as the scope; the service only borrows it.
    parts.preferences = std::shared_ptr<PreferenceStore>(std::shared_ptr<void>(), &scope.preferences());
    // Without a plugin registry the factory stays null and is passed on as such to the playback
    // service.
    std::shared_ptr<platform::AudioPlayerFactory> players = scope.plugins() ? scope.plugins()->audioPlayer : nullptr;
    parts.playback = new PreferencePlaybackService(std::move(players), scope.assets(), scope.directories().temporary);
    // The table is looked up at each call instead of being stored, so the state's texts follow the
    // language in force at that moment.
    parts.localizations = [this]() -> const AppLocalizations& { return l10n(this); };
    parts.notify = [this](const QString& message) { showNotification(message, this); };
    parts.connection = ProcessorConnection::instance();
    parts.dialogContext = this;
    state_ = new SoundProfileScreenState(std::move(parts), this);

    pages_ = new QStackedWidget;
    pages_->setObjectName("sound_profile_pages");
    loader_ = new QWidget;
    auto* loaderLayout = new QVBoxLayout(loader_);
    auto* spinner = new QProgressBar;
    spinner->setObjectName("sound_profile_bootstrap_loader");
    // An empty range turns the bar into a busy indicator that has no end value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    loaderLayout->addStretch(1);
    loaderLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loaderLayout->addStretch(1);
    empty_ = new QWidget;
    intro_ = new SoundProfileIntroView(scope.scheduler());
    session_ = new SoundProfileSessionView(scope.scheduler());
    result_ = new SoundProfileResultView(scope.scheduler());
    // The first widget added to an empty stack becomes its current page, so the loader is up
    // before any rebuild and showPage() finds it as the page before.
    for (QWidget* page : std::initializer_list<QWidget*>{loader_, empty_, intro_, session_, result_})
        pages_->addWidget(page);

    BrandedBackgroundShell::Options options;
    options.body = pages_;
    shell_ = new BrandedBackgroundShell(std::move(options), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell_);

    connect(state_, &SoundProfileScreenState::stateChanged, this, &SoundProfileScreen::rebuild);
    // Paired with closeFor() in the destructor.
    OrientationLock::openFor(this);
    detach(state_->bootstrap(), "sound_profile_bootstrap");
}

// The state object is a child of this widget and is deleted only by the base destructor, so it is
// still alive here and can be disposed first.
SoundProfileScreen::~SoundProfileScreen() {
    OrientationLock::closeFor(this);
    state_->dispose();
}

// Rebuilds come with every resize, so asking for the page already shown must do nothing; otherwise
// the slide could start over. Moves among intro, session and result swap without the slide.
void SoundProfileScreen::showPage(QWidget* page) {
    QWidget* before = pages_->currentWidget();
    if (before == page) return;
    pages_->setCurrentWidget(page);
    if ((before == loader_ || before == empty_) && page != loader_ && page != empty_)
        slideIn(page, scheduler_, Millis(220), {0, 0.02});
}

// Both limits are exclusive: 900 by 540 is not compact, while 1280 by 539 is.
bool SoundProfileScreen::isCompact(QSize size) { return size.width() < 900 || size.height() < 540; }

// A rebuild that found no localization table left the page untouched, so showing the widget tries
// again.
void SoundProfileScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rebuild();
}

void SoundProfileScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

// The texts are picked during rebuild(), so a new language needs a full pass.
void SoundProfileScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) rebuild();
}

void SoundProfileScreen::rebuild() {
    // Without a table nothing is changed, and the page on show stays as it was.
    const AppLocalizations* table = AppLocalizations::of(this);
    if (!table) return;
    const AppLocalizations& l10n = *table;
    const bool compact = isCompact(size());
    const QString title = l10n.pick("Sound Profile", "Perfil Sonoro", "Perfil Sonoro");
    // Compact layouts leave out the subtitle.
    if (compact)
        shell_->setTitle(title);
    else
        shell_->setTitle(title, l10n.pick("Preference-guided recommendation for the processor's input equalizer",
                                          "Recomendación por preferencia auditiva para el ecualizador de entrada del "
                                          "procesador",
                                          "Recomendação por preferência auditiva para o equalizador de entrada do "
                                          "processador"));
    const int padding = compact ? 6 : 24;
    pages_->setContentsMargins(padding, padding, padding, padding);

    const SoundProfileFlowState& flow = state_->flowState();
    // The callbacks below outlive this call, so they copy this pointer; capturing the local flow
    // reference or the table by reference would leave them dangling.
    SoundProfileScreenState* state = state_;
    const auto showIntro = [&] {
        intro_->setProps(l10n, {flow.latestProfile, state->selectedGenre(),
                                [state](MusicalGenre genre) { state->setSelectedGenre(genre); },
                                [state] { detach(state->startNewSession(), "sound_profile_start"); }});
        showPage(intro_);
    };
    // Bootstrapping is tested before the step, so the loader wins whatever step the flow holds.
    if (flow.isBootstrapping) {
        showPage(loader_);
    } else if (flow.step == SoundProfileViewStep::result) {
        // A result step without a profile falls back to the intro, which also protects the
        // dereference below.
        if (!flow.latestProfile) return showIntro();
        // The same bands go to the processor panel and to the drawn curve, so both describe one
        // band layout.
        const GraphicEqBandSet bands = InterpolationEngineService::bandSetForProcessor(state->connectedProcessor().get());
        SoundProfileProcessorPanel panel = state->processorPanel(l10n, bands);
        result_->setProps(l10n, {state->drawnOn(bands, *flow.latestProfile),
                                 [state] { detach(state->openSessionSetup(), "sound_profile_setup"); },
                                 panel.instruction, panel.applyLabel, std::move(panel.onApply), panel.isBusy});
        showPage(result_);
    } else if (flow.step == SoundProfileViewStep::session) {
        // Either part missing shows the blank page; past this point the session and the round can
        // be read.
        if (!flow.session || !flow.currentRound) {
            showPage(empty_);
            return;
        }
        using Side = PreferencePresentationSide;
        SoundProfileSessionView::Props props;
        // Answered rounds count from zero, the title from one: with 4 answered the view reads
        // comparison 5.
        props.comparisonNumber = flow.session->answeredRounds + 1;
        props.progress = flow.session->progress();
        props.hasHeardA = flow.hasHeardA;
        props.hasHeardB = flow.hasHeardB;
        props.playingSide = flow.playingSide;
        props.onPlayA = [state] { detach(state->playSide(Side::a), "sound_profile_play"); };
        props.onPlayB = [state] { detach(state->playSide(Side::b), "sound_profile_play"); };
        props.onVoteA = [state] { detach(state->vote(Side::a), "sound_profile_vote"); };
        props.onVoteB = [state] { detach(state->vote(Side::b), "sound_profile_vote"); };
        // No difference belongs to neither side, so it is submitted as a round choice, not through
        // vote().
        props.onNoDifference = [state] {
            detach(state->submitChoice(PreferenceRoundChoice::noDifference), "sound_profile_vote");
        };
        session_->setProps(l10n, std::move(props));
        showPage(session_);
    } else {
        showIntro();
    }
}

}  // namespace quorvalen
