#include "screens/sound_profile/state/sound_profile_screen_state.h"

#include <QLoggingCategory>
#include <QPointer>
#include <exception>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"

namespace quorvalen {

SoundProfileScreenState::SoundProfileScreenState(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), storage_(parts_.preferences) {}

SoundProfileScreenState::~SoundProfileScreenState() {
    dispose();
    if (parts_.ownsPlaybackController) delete parts_.playback;
}

void SoundProfileScreenState::dispose() {
    if (disposed_) return;
    disposed_ = true;
    ++playbackGeneration_;
    if (parts_.playback) {
        detach(parts_.playback->stop(), "sound_profile_stop");
        if (parts_.ownsPlaybackController) parts_.playback->dispose();
    }
}

void SoundProfileScreenState::setSelectedGenre(MusicalGenre genre) {
    selectedGenre_ = genre;
    emit stateChanged();
}

void SoundProfileScreenState::replace(SoundProfileFlowState::Changes changes) {
    flowState_ = flowState_.copyWith(std::move(changes));
    emit stateChanged();
}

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
    std::optional<SoundProfile> profile;
    try {
        profile = co_await storage_.loadLatestProfile();
    } catch (const std::exception& error) {
        // An unreadable store opens the intro.
        qWarning("sound_profile_bootstrap_failed: %s", error.what());
    }
    if (!self || !alive()) co_return;
    if (profile && profile->genre) selectedGenre_ = *profile->genre;
    SoundProfileFlowState::Changes changes;
    changes.step = profile ? SoundProfileViewStep::result : SoundProfileViewStep::intro;
    changes.latestProfile = profile;
    changes.hasHeardA = false;
    changes.hasHeardB = false;
    changes.clearPlayingSide = true;
    changes.isBootstrapping = false;
    replace(std::move(changes));
}

QCoro::Task<void> SoundProfileScreenState::startNewSession() {
    QPointer<SoundProfileScreenState> self(this);
    ++playbackGeneration_;
    co_await parts_.playback->stop();
    if (!self || !alive()) co_return;
    PreferenceSessionState session = parts_.engine.createSession(selectedGenre_);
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
    replace({.step = SoundProfileViewStep::intro});
}

QCoro::Task<void> SoundProfileScreenState::playSide(PreferencePresentationSide side) {
    if (!flowState_.currentRound || !alive()) co_return;
    QPointer<SoundProfileScreenState> self(this);
    if (flowState_.playingSide == side) {
        ++playbackGeneration_;
        replace({.clearPlayingSide = true});
        co_await parts_.playback->stop();
        co_return;
    }
    const int generation = ++playbackGeneration_;
    replace({.playingSide = side});
    const PreferenceRound& round = *flowState_.currentRound;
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
    if (!self || !alive() || playbackGeneration_ != generation) co_return;
    if (failed) {
        replace({.clearPlayingSide = true});
        parts_.notify(l10n().pick(QStringLiteral("Could not play the selected audio: "),
                                  QStringLiteral("No fue posible reproducir el audio seleccionado: "),
                                  QStringLiteral("Não foi possível reproduzir o áudio selecionado: ")) +
                      failure);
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

QCoro::Task<void> SoundProfileScreenState::submitChoice(PreferenceRoundChoice choice) {
    if (isSubmitting_ || !alive() || !flowState_.session || !flowState_.hasHeardA || !flowState_.hasHeardB)
        co_return;
    QPointer<SoundProfileScreenState> self(this);
    isSubmitting_ = true;
    ++playbackGeneration_;
    std::optional<QString> failure;
    std::optional<QString> saveFailure;
    try {
        co_await parts_.playback->stop();
        if (!self || !alive()) co_return;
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

}  // namespace quorvalen
