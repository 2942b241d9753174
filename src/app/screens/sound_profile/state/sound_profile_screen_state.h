#pragma once

#include <QObject>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>

#include "screens/device_control/services/input_equalizer_results.h"

#include "screens/sound_profile/services/interpolation_engine_service.h"
#include "screens/sound_profile/services/preference_engine_service.h"
#include "screens/sound_profile/services/preference_playback_service.h"
#include "screens/sound_profile/services/sound_profile_storage_service.h"
#include "screens/sound_profile/services/sound_profile_summary_service.h"
#include "screens/sound_profile/state/sound_profile_flow_state.h"

namespace quorvalen {

class AppLocalizations;
class DeviceControlController;
class ProcessorConnection;

// The outcome of the last write of a profile into a processor's input equalizer.
struct SoundProfileApplication {
    int bandCount = 0;
    InputEqualizerApply outcome = InputEqualizerApply::refused;
    std::weak_ptr<DeviceControlController> processor;
    QString processorName;
    // The latest profile when the write was asked, not the copy drawn on the processor's bands.
    SoundProfile profile;
};

// What the result view shows about the connected processor.
struct SoundProfileProcessorPanel {
    QString applyLabel;
    QString instruction;
    bool isBusy = false;
    // None disables the button.
    std::function<void()> onApply;
};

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
        // The app-wide connection; none leaves the panel without a processor.
        std::shared_ptr<ProcessorConnection> connection;
        // Where the write confirmation is shown.
        QPointer<QWidget> dialogContext;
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
    // Stops playback and stops listening to the connection; later outcomes change nothing.
    void dispose();

    // Writing the profile into the connected processor's input equalizer.
    std::shared_ptr<DeviceControlController> connectedProcessor() const;
    QString processorName() const;
    // Asks the connected processor once for its input equalizer, when it has one and has not read it.
    void readInputEqualizerOnce();
    void onConnectionChanged();
    void forgetApplicationOfAnotherProcessor();
    void readAgain(std::shared_ptr<DeviceControlController> controller);
    // The profile with its curve computed afresh from its scores on the band set.
    SoundProfile drawnOn(const GraphicEqBandSet& bands, const SoundProfile& profile) const;
    SoundProfileProcessorPanel processorPanel(const AppLocalizations& l10n, const GraphicEqBandSet& bands);
    std::optional<QString> lastApplicationText(const DeviceControlController* controller) const;
    QCoro::Task<bool> confirmApplication(int bandCount);
    QCoro::Task<void> applyToProcessor();
    bool isApplying() const { return isApplying_; }
    const std::optional<SoundProfileApplication>& lastApplication() const { return lastApplication_; }
    // Has a layout, is writable and its band set has as many bands as the gains read.
    static bool isWritable(const DeviceControlController& controller);

    // The text without its first "Bad state: " and then its first "StateError: ".
    static QString sanitizeErrorMessage(const QString& message);

signals:
    void stateChanged();

private:
    bool alive() const { return !disposed_; }
    void replace(SoundProfileFlowState::Changes changes);
    // "Could not play the selected audio: " and why, as a notice.
    void notifyPlaybackFailure(const QString& failure);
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
    std::weak_ptr<DeviceControlController> equalizerReadRequestedFor_;
    bool isApplying_ = false;
    std::optional<SoundProfileApplication> lastApplication_;
    QMetaObject::Connection connectionWatch_;
};

}  // namespace quorvalen
