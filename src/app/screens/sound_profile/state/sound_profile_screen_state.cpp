/*
 * Drives the sound-profile screen from loading the stored profile, through listening and voting,
 * to the finished profile and its write to a connected processor. Each step builds a set of
 * changes, and replace swaps the flow state and signals the view. The methods are coroutines, so
 * after a wait they check that the object still exists and is not disposed before touching
 * members. A playback generation counter makes an overtaken playSide call give up, while
 * isSubmitting_ and isApplying_ mark a vote or a write in progress. The connection signal starts
 * equalizer reads and drops results that belong to another processor.
 */
#include "screens/sound_profile/state/sound_profile_screen_state.h"

#include <QLoggingCategory>
#include <QPointer>
#include <exception>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/sound_profile/state/sound_profile_apply_texts.h"
#include "widgets/question_dialog.h"

namespace quorvalen {

namespace {
// The layout can come from the equalizer spec or from the device profile; either one is enough.
bool hasLayout(const DeviceControlController& controller) {
    return controller.inputEqualizerSpec() || (controller.profile() && controller.profile()->inputEqualizer);
}

// Call only after hasLayout returned true: without a spec it dereferences the profile and its
// equalizer unchecked. The spec wins when both exist.
const InputEqualizerLayout& layoutOf(const DeviceControlController& controller) {
    return controller.inputEqualizerSpec() ? *controller.inputEqualizerSpec() : *controller.profile()->inputEqualizer;
}

// Compares ownership rather than addresses, so it also works once the held controller is gone. The
// weak pointer keeps its control block alive, so a new controller cannot be mistaken for the old
// one.
bool sameController(const std::weak_ptr<DeviceControlController>& held,
                    const std::shared_ptr<DeviceControlController>& controller) {
    return !held.owner_before(controller) && !controller.owner_before(held);
}

// Takes the shared pointer by value so that the coroutine frame keeps the controller alive until
// the read ends.
QCoro::Task<void> readEqualizer(std::shared_ptr<DeviceControlController> controller) {
    co_await controller->readInputEqualizer();
}
}  // namespace

SoundProfileScreenState::SoundProfileScreenState(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), storage_(parts_.preferences) {
    if (parts_.playback)
        connect(parts_.playback, &PreferencePlaybackService::playbackFailed, this, [this](const QString& error) {
            // A failure reported while no side is marked as playing has nothing to undo and is
            // dropped.
            if (!alive() || !flowState_.playingSide) return;
            // Makes a playSide call still waiting for this asset leave at its generation check, so
            // the same failure is not announced twice and the side is not marked as heard.
            ++playbackGeneration_;
            replace({.clearPlayingSide = true});
            notifyPlaybackFailure(sanitizeErrorMessage(error));
        });
}

void SoundProfileScreenState::notifyPlaybackFailure(const QString& failure) {
    parts_.notify(l10n().pick(QStringLiteral("Could not play the selected audio: "),
                              QStringLiteral("No fue posible reproducir el audio seleccionado: "),
                              QStringLiteral("Não foi possível reproduzir o áudio selecionado: ")) +
                  failure);
}

SoundProfileScreenState::~SoundProfileScreenState() {
    dispose();
    if (parts_.ownsPlaybackController) delete parts_.playback;
}

void SoundProfileScreenState::dispose() {
    // The destructor calls this too, so an earlier explicit call must turn the second into a
    // no-op.
    if (disposed_) return;
    disposed_ = true;
    // Outdates waiting playSide calls, as each new playback or stop does.
    ++playbackGeneration_;
    QObject::disconnect(connectionWatch_);
    if (parts_.playback) {
        detach(parts_.playback->stop(), "sound_profile_stop");
        if (parts_.ownsPlaybackController) parts_.playback->dispose();
    }
}

// Takes effect with the next startNewSession; a running session keeps the genre it was created
// with.
void SoundProfileScreenState::setSelectedGenre(MusicalGenre genre) {
    selectedGenre_ = genre;
    emit stateChanged();
}

// The new state is complete before the signal goes out, so listeners never see a half-applied
// change.
void SoundProfileScreenState::replace(SoundProfileFlowState::Changes changes) {
    flowState_ = flowState_.copyWith(std::move(changes));
    emit stateChanged();
}

// Removes the first occurrence of each prefix wherever it stands: "Error: Bad state: no file"
// becomes "Error: no file".
QString SoundProfileScreenState::sanitizeErrorMessage(const QString& message) {
    QString text = message;
    for (const QString& prefix : {QStringLiteral("Bad state: "), QStringLiteral("StateError: ")}) {
        const int at = text.indexOf(prefix);
        if (at >= 0) text.remove(at, prefix.size());
    }
    return text;
}

QCoro::Task<void> SoundProfileScreenState::bootstrap() {
    QPointer<SoundProfileScreenState> self(this);
    // The guard keeps a second bootstrap from connecting twice, which would run
    // onConnectionChanged twice for each signal.
    if (parts_.connection && !connectionWatch_)
        connectionWatch_ = connect(parts_.connection.get(), &ProcessorConnection::changed, this,
                                   &SoundProfileScreenState::onConnectionChanged);
    // The processor may be ready already, in which case no change signal need follow, so the first
    // read is requested here.
    readInputEqualizerOnce();
    std::optional<SoundProfile> profile;
    try {
        profile = co_await storage_.loadLatestProfile();
    } catch (const std::exception& error) {
        // An unreadable store opens the intro.
        qWarning("sound_profile_bootstrap_failed: %s", error.what());
    }
    // self is tested first because alive() may not be called on a destroyed object.
    if (!self || !alive()) co_return;
    if (profile && profile->genre) selectedGenre_ = *profile->genre;
    SoundProfileFlowState::Changes changes;
    changes.step = profile ? SoundProfileViewStep::result : SoundProfileViewStep::intro;
    // An empty profile leaves the earlier one in place, as copyWith treats it as omitted.
    changes.latestProfile = profile;
    changes.hasHeardA = false;
    changes.hasHeardB = false;
    changes.clearPlayingSide = true;
    changes.isBootstrapping = false;
    replace(std::move(changes));
}

QCoro::Task<void> SoundProfileScreenState::startNewSession() {
    QPointer<SoundProfileScreenState> self(this);
    // Raised before the wait, so a playSide call that resumes during the stop cannot mark a side
    // as heard.
    ++playbackGeneration_;
    co_await parts_.playback->stop();
    if (!self || !alive()) co_return;
    PreferenceSessionState session = parts_.engine.createSession(selectedGenre_);
    // The round is taken from the session before the session is moved into the changes below.
    PreferenceRound round = parts_.engine.getCurrentRound(session);
    SoundProfileFlowState::Changes changes;
    changes.step = SoundProfileViewStep::session;
    changes.session = std::move(session);
    changes.currentRound = std::move(round);
    changes.hasHeardA = false;
    changes.hasHeardB = false;
    changes.clearPlayingSide = true;
    changes.isBootstrapping = false;
    replace(std::move(changes));
}

QCoro::Task<void> SoundProfileScreenState::openSessionSetup() {
    QPointer<SoundProfileScreenState> self(this);
    ++playbackGeneration_;
    co_await parts_.playback->stop();
    if (!self || !alive()) co_return;
    // Only the step changes; the session and the latest profile stay in the state.
    replace({.step = SoundProfileViewStep::intro});
}

QCoro::Task<void> SoundProfileScreenState::playSide(PreferencePresentationSide side) {
    if (!flowState_.currentRound || !alive()) co_return;
    QPointer<SoundProfileScreenState> self(this);
    // Choosing the side that is already playing stops it. A stopped side counts as heard only if
    // its earlier playAsset call had already finished.
    if (flowState_.playingSide == side) {
        ++playbackGeneration_;
        replace({.clearPlayingSide = true});
        co_await parts_.playback->stop();
        co_return;
    }
    // If side A starts as generation 5 and B is chosen before A's call returns, the counter is 6;
    // A then resumes, sees 6 instead of 5 and leaves B's state alone.
    const int generation = ++playbackGeneration_;
    replace({.playingSide = side});
    const PreferenceRound& round = *flowState_.currentRound;
    // Copied before the wait, since a vote or a new session can replace the round meanwhile.
    const QString asset =
        side == PreferencePresentationSide::a ? round.optionA.assetPath : round.optionB.assetPath;
    QString failure;
    bool failed = false;
    try {
        co_await parts_.playback->playAsset(asset);
    } catch (const std::exception& error) {
        failed = true;
        failure = sanitizeErrorMessage(QString::fromStdString(error.what()));
    }
    // Checked before the failure is handled, so an overtaken playback does not report an error for
    // a side no longer wanted.
    if (!self || !alive() || playbackGeneration_ != generation) co_return;
    if (failed) {
        replace({.clearPlayingSide = true});
        notifyPlaybackFailure(failure);
        co_return;
    }
    SoundProfileFlowState::Changes changes;
    if (side == PreferencePresentationSide::a)
        changes.hasHeardA = true;
    else
        changes.hasHeardB = true;
    changes.playingSide = side;
    replace(std::move(changes));
}

QCoro::Task<void> SoundProfileScreenState::vote(PreferencePresentationSide side) {
    return submitChoice(side == PreferencePresentationSide::a ? PreferenceRoundChoice::optionA
                                                              : PreferenceRoundChoice::optionB);
}

// Accepts a choice only after both sides were heard. The answer either completes the test, which
// builds, stores and shows the profile, or leads to the next round with both heard flags cleared.
QCoro::Task<void> SoundProfileScreenState::submitChoice(PreferenceRoundChoice choice) {
    if (isSubmitting_ || !alive() || !flowState_.session || !flowState_.hasHeardA || !flowState_.hasHeardB)
        co_return;
    QPointer<SoundProfileScreenState> self(this);
    // Set before the first wait, so a second tap during the stop or the save is refused.
    isSubmitting_ = true;
    ++playbackGeneration_;
    std::optional<QString> failure;
    std::optional<QString> saveFailure;
    try {
        co_await parts_.playback->stop();
        if (!self || !alive()) co_return;
        // Works on a copy: if the engine throws, the flow state still holds the unanswered round
        // and the user can vote again.
        PreferenceSessionState session = *flowState_.session;
        parts_.engine.registerChoice(session, choice);
        if (session.isComplete()) {
            SoundProfile profile = buildProfile(session);
            try {
                co_await storage_.saveProfile(profile);
            } catch (const std::exception& error) {
                // The answers are complete: the result is shown even when it could not be stored.
                saveFailure = sanitizeErrorMessage(QString::fromStdString(error.what()));
                qWarning("sound_profile_save_failed: %s", error.what());
            }
            if (!self || !alive()) co_return;
            // The outcome of an earlier write belongs to the previous profile.
            lastApplication_.reset();
            SoundProfileFlowState::Changes changes;
            changes.step = SoundProfileViewStep::result;
            changes.latestProfile = std::move(profile);
            changes.clearSession = true;
            changes.clearCurrentRound = true;
            changes.hasHeardA = false;
            changes.hasHeardB = false;
            changes.clearPlayingSide = true;
            replace(std::move(changes));
        } else {
            PreferenceRound next = parts_.engine.getCurrentRound(session);
            SoundProfileFlowState::Changes changes;
            changes.session = std::move(session);
            changes.currentRound = std::move(next);
            changes.hasHeardA = false;
            changes.hasHeardB = false;
            changes.clearPlayingSide = true;
            replace(std::move(changes));
        }
    } catch (const std::exception& error) {
        failure = sanitizeErrorMessage(QString::fromStdString(error.what()));
    }
    if (!self) co_return;
    // Reset after success and failure alike; otherwise one error would block all later votes.
    isSubmitting_ = false;
    if (!alive()) co_return;
    if (failure)
        parts_.notify(l10n().pick(QStringLiteral("Could not advance the sound profile session: "),
                                  QStringLiteral("No fue posible avanzar en la sesion de perfil sonoro: "),
                                  QStringLiteral("Não foi possível avançar na sessão de perfil sonoro: ")) +
                      *failure);
    if (saveFailure)
        parts_.notify(l10n().pick(QStringLiteral("The profile was not saved: "),
                                  QStringLiteral("El perfil no se guardó: "),
                                  QStringLiteral("O perfil não foi salvo: ")) +
                      *saveFailure);
}

// The scores come first because both the bands and the summary are derived from them. The bands
// use the default set, not that of a connected processor; drawnOn redraws them for other sets.
SoundProfile SoundProfileScreenState::buildProfile(const PreferenceSessionState& session) const {
    SoundProfile profile;
    profile.axisScores = parts_.engine.buildAxisScores(session);
    profile.createdAt = LocalDateTimeMicros::now();
    const GraphicEqBandSet bands = GraphicEqBandSet::defaultSet();
    profile.graphicEqBands = interpolation_.projectTonalFilterScores(profile.axisScores, bands);
    profile.summary = summary_.buildSummary(l10n(), profile.axisScores);
    profile.schemaVersion = InterpolationEngineService::kCurrentSchemaVersion;
    profile.bandSetId = InterpolationEngineService::bandSetIdFor(bands);
    profile.sessionSeed = session.seed;
    profile.genre = session.genre;
    return profile;
}

// Null unless the connection is ready, so callers need no status check of their own.
std::shared_ptr<DeviceControlController> SoundProfileScreenState::connectedProcessor() const {
    if (!parts_.connection || parts_.connection->status() != ProcessorStatus::ready) return nullptr;
    return parts_.connection->controller();
}

QString SoundProfileScreenState::processorName() const {
    return parts_.connection ? parts_.connection->modelName().value_or(QString()) : QString();
}

// The checks run left to right, so the gains are dereferenced only after the controller has
// reported itself writable.
bool SoundProfileScreenState::isWritable(const DeviceControlController& controller) {
    // The controller refuses a table whose length is not the count read.
    return hasLayout(controller) && controller.isInputEqualizerWritable() &&
           size_t(InterpolationEngineService::bandSetForProcessor(&controller).size()) ==
               controller.inputEqualizerGains()->size();
}

// Requests the read once per controller, however often the connection signals a change. Gains
// already present or a read in progress also prevent a new one; after a failure the user repeats
// it through readAgain.
void SoundProfileScreenState::readInputEqualizerOnce() {
    const std::shared_ptr<DeviceControlController> processor = connectedProcessor();
    if (!processor || sameController(equalizerReadRequestedFor_, processor)) return;
    equalizerReadRequestedFor_ = processor;
    if (!hasLayout(*processor)) return;
    if (!processor->inputEqualizerGains() && processor->inputEqualizerReading() != InputEqualizerReading::reading)
        detach(readEqualizer(processor), "sound_profile_read_equalizer");
}

void SoundProfileScreenState::onConnectionChanged() {
    if (!alive()) return;
    // Runs before the signal, so the redrawn panel cannot show another processor's outcome.
    forgetApplicationOfAnotherProcessor();
    emit stateChanged();
    readInputEqualizerOnce();
}

// With no processor connected the outcome is kept, so the panel can still show how the last write
// ended.
void SoundProfileScreenState::forgetApplicationOfAnotherProcessor() {
    const std::shared_ptr<DeviceControlController> processor = connectedProcessor();
    if (processor && lastApplication_ && !sameController(lastApplication_->processor, processor))
        lastApplication_.reset();
}

void SoundProfileScreenState::readAgain(std::shared_ptr<DeviceControlController> controller) {
    // The panel prefers the last outcome to the state of the reading, so it must go for the new
    // reading to show.
    lastApplication_.reset();
    emit stateChanged();
    if (controller) detach(readEqualizer(std::move(controller)), "sound_profile_read_equalizer");
}

SoundProfile SoundProfileScreenState::drawnOn(const GraphicEqBandSet& bands, const SoundProfile& profile) const {
    SoundProfile drawn = profile;
    // The schema version selects the curve method: a version 2 profile is interpolated, while
    // version 3 and later are projected with their own version, so a stored profile is not redrawn
    // by newer rules.
    drawn.graphicEqBands = profile.schemaVersion < 3
                               ? interpolation_.interpolateAxisScores(profile.axisScores, bands)
                               : interpolation_.projectTonalFilterScores(profile.axisScores, bands, profile.schemaVersion);
    drawn.bandSetId = InterpolationEngineService::bandSetIdFor(bands);
    return drawn;
}

// The outcome is shown only for the profile it was written from and, when a controller is given,
// only for that controller. If the controller written to no longer exists, lock() yields null and
// a different one does not match.
std::optional<QString> SoundProfileScreenState::lastApplicationText(const DeviceControlController* controller) const {
    if (!lastApplication_) return std::nullopt;
    if (controller && lastApplication_->processor.lock().get() != controller) return std::nullopt;
    if (lastApplication_->profile != flowState_.latestProfile) return std::nullopt;
    return SoundProfileApplyTexts::outcome(l10n(), lastApplication_->outcome, lastApplication_->bandCount,
                                           lastApplication_->processorName);
}

SoundProfileProcessorPanel SoundProfileScreenState::processorPanel(const AppLocalizations& l10n,
                                                                   const GraphicEqBandSet& bands) {
    using Texts = SoundProfileApplyTexts;
    const std::shared_ptr<DeviceControlController> processor = connectedProcessor();
    const std::optional<QString> last = lastApplicationText(processor.get());
    const QString name = processorName();
    if (!processor || !hasLayout(*processor)) return {Texts::applyLabel(l10n), last.value_or(Texts::noProcessor(l10n))};
    // Tested before the reading state, so a write in progress keeps its own text whatever the
    // controller reports about its reading.
    if (isApplying_) return {Texts::applyingLabel(l10n), Texts::profileOnBands(l10n, bands.size(), name), true};
    const InputEqualizerReading reading = processor->inputEqualizerReading();
    if (reading == InputEqualizerReading::notRead || reading == InputEqualizerReading::reading)
        return {Texts::applyLabel(l10n), Texts::reading(l10n, name), true};
    // The actions may run after the screen is gone, so they hold a guarded pointer instead of
    // this.
    QPointer<SoundProfileScreenState> self(this);
    if (reading == InputEqualizerReading::unreadable)
        return {Texts::readAgainLabel(l10n), last.value_or(Texts::unreadable(l10n, name)), false,
                [self, processor] {
                    if (self) self->readAgain(processor);
                }};
    if (isWritable(*processor))
        return {Texts::applyLabel(l10n), last.value_or(Texts::profileOnBands(l10n, bands.size(), name)), false, [self] {
                    if (self) detach(self->applyToProcessor(), "sound_profile_apply");
                }};
    return {Texts::applyLabel(l10n), last.value_or(Texts::noWrites(l10n, name))};
}

QCoro::Task<bool> SoundProfileScreenState::confirmApplication(int bandCount) {
    // Without a parent for the dialog nobody can agree, so the answer is no and nothing is
    // written.
    if (!parts_.dialogContext) co_return false;
    const AppLocalizations& texts = l10n();
    auto* dialog = new QuestionDialog(QStringLiteral("sound_profile_apply"),
                                      {SoundProfileApplyTexts::confirmTitle(texts),
                                       SoundProfileApplyTexts::confirmText(texts, processorName(), bandCount),
                                       SoundProfileApplyTexts::cancel(texts), SoundProfileApplyTexts::confirm(texts)},
                                      QuestionDialog::Tone::accent);
    if (auto* apply = dialog->findChild<QWidget*>(QStringLiteral("sound_profile_apply_confirm")))
        apply->setObjectName(QStringLiteral("sound_profile_apply_confirm_button"));
    const std::optional<QVariant> answer =
        co_await ModalDialog::open(parts_.dialogContext, dialog, QStringLiteral("sound_profile_apply"));
    // Closing the dialog without an answer counts as no.
    co_return answer && answer->toBool();
}

QCoro::Task<void> SoundProfileScreenState::applyToProcessor() {
    const std::shared_ptr<DeviceControlController> processor = connectedProcessor();
    if (!flowState_.latestProfile || !processor || isApplying_ || !alive()) co_return;
    if (!isWritable(*processor)) co_return;
    QPointer<SoundProfileScreenState> self(this);
    // Copied because the state can change while the dialog is open; what is written and recorded
    // stays the profile the user confirmed.
    const SoundProfile latest = *flowState_.latestProfile;
    const GraphicEqBandSet bands = InterpolationEngineService::bandSetForProcessor(processor.get());
    const SoundProfile drawn = drawnOn(bands, latest);
    const QString name = processorName();
    const bool confirmed = co_await confirmApplication(bands.size());
    // The processor may have been disconnected or swapped during the question; consent given for
    // one must not write to another.
    if (!confirmed || !self || !alive() || connectedProcessor() != processor) co_return;
    isApplying_ = true;
    emit stateChanged();
    std::optional<InputEqualizerApply> outcome;
    try {
        std::vector<int> table;
        const InputEqualizerLayout& layout = layoutOf(*processor);
        // The layout converts each gain to the integer the controller takes, and the table keeps
        // the order of the drawn bands.
        for (const GraphicEqBand& band : drawn.graphicEqBands) table.push_back(layout.tenthsOf(band.gainDb));
        outcome = co_await processor->applyInputEqualizer(std::move(table));
    } catch (const std::exception& error) {
        // outcome stays empty here, so neither an application nor an active profile is recorded
        // below.
        qWarning("sound_profile_apply_failed: %s", error.what());
        if (self && alive())
            parts_.notify(SoundProfileApplyTexts::notApplied(l10n()) +
                          sanitizeErrorMessage(QString::fromStdString(error.what())));
    }
    if (!self) co_return;
    if (outcome && alive()) {
        // Keeps the name read before the dialog, since the connection may no longer supply it, and
        // the profile as stored rather than as drawn, because lastApplicationText compares it with
        // the latest one.
        lastApplication_ = SoundProfileApplication{bands.size(), *outcome, processor, name, latest};
        emit stateChanged();
    }
    // An empty outcome equals neither value. Only a processor that holds the whole curve makes the
    // profile active, and it is stored with the bands drawn for that processor.
    if (outcome == InputEqualizerApply::applied || outcome == InputEqualizerApply::alreadyThere) {
        try {
            co_await storage_.setActiveProfile(drawn);
        } catch (const std::exception& error) {
            // The processor holds the curve; only the record of it is missing.
            qWarning("sound_profile_active_store_failed: %s", error.what());
        }
        if (!self) co_return;
    }
    // Cleared only after the record is stored, so the panel shows the applying state until then
    // and a second call is refused.
    isApplying_ = false;
    if (alive()) emit stateChanged();
}

}  // namespace quorvalen
