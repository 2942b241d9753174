#pragma once

#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "screens/sound_profile/services/interpolation_engine_service.h"
#include "screens/sound_profile/services/preference_engine_service.h"
#include "screens/sound_profile/services/preference_playback_service.h"
#include "screens/sound_profile/services/sound_profile_storage_service.h"
#include "screens/sound_profile/services/sound_profile_summary_service.h"
#include "screens/sound_profile/state/sound_profile_flow_state.h"

namespace quorvalen {

class AppLocalizations;

// Runs the sound-profile test: bootstrap, rounds, answers and the finished profile. Every change
// replaces the flow state and emits stateChanged. Late outcomes after dispose are dropped.
class SoundProfileScreenState : public QObject {
    Q_OBJECT
public:
    struct Parts {
        PreferenceEngineService engine;
        std::shared_ptr<PreferenceStore> preferences;
        // Owned by the state unless ownsPlaybackController is false.
        PreferencePlaybackService* playback = nullptr;
        bool ownsPlaybackController = true;
        std::function<const AppLocalizations&()> localizations;
        std::function<void(const QString&)> notify;
    };
    explicit SoundProfileScreenState(Parts parts, QObject* parent = nullptr);
    ~SoundProfileScreenState() override;

    const SoundProfileFlowState& flowState() const { return flowState_; }
    MusicalGenre selectedGenre() const { return selectedGenre_; }
    void setSelectedGenre(MusicalGenre genre);
    bool isSubmitting() const { return isSubmitting_; }
    const InterpolationEngineService& interpolation() const { return interpolation_; }

    QCoro::Task<void> bootstrap();
    QCoro::Task<void> startNewSession();
    QCoro::Task<void> openSessionSetup();
    QCoro::Task<void> playSide(PreferencePresentationSide side);
    QCoro::Task<void> vote(PreferencePresentationSide side);
    QCoro::Task<void> submitChoice(PreferenceRoundChoice choice);
    SoundProfile buildProfile(const PreferenceSessionState& session) const;
    // Stops playback without waiting; later outcomes change nothing.
    void dispose();

    // The text without its first "Bad state: " and then its first "StateError: ".
    static QString sanitizeErrorMessage(const QString& message);

signals:
    void stateChanged();

private:
    bool alive() const { return !disposed_; }
    void replace(SoundProfileFlowState::Changes changes);
    const AppLocalizations& l10n() const { return parts_.localizations(); }

    Parts parts_;
    InterpolationEngineService interpolation_;
    SoundProfileStorageService storage_;
    SoundProfileSummaryService summary_;
    int playbackGeneration_ = 0;
    MusicalGenre selectedGenre_ = MusicalGenre::electronic;
    bool isSubmitting_ = false;
    bool disposed_ = false;
    SoundProfileFlowState flowState_;
};

}  // namespace quorvalen
