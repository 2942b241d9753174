#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/async/shared_completion.h"
#include "platform/audio_recorder.h"
#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/services/kivo_sound_activity.h"
#include "screens/kivo_dj/services/shared_audio_session_port.h"
#include "services/audio_route_service.h"

namespace quorvalen {

enum class RecordPurpose { jingle, liveVoice };
enum class RecordAvailability { available, refusedTransitionArmed, refusedBluetoothBusy };
enum class RecordSessionOutcome { entered, cancelled, failed, refusedBluetoothBusy, refusedTransitionArmed };

// what(): "KivoAudioSessionException: <message>[ (<cause>)]".
class KivoAudioSessionException : public std::runtime_error {
public:
    explicit KivoAudioSessionException(const QString& message, std::optional<QString> cause = std::nullopt);
    const QString& message() const { return message_; }
    const std::optional<QString>& cause() const { return cause_; }

private:
    QString message_;
    std::optional<QString> cause_;
};

// The settings both microphone users start the recorder with, on every platform.
struct KivoRecorderConfig {
    QString encoder;
    platform::RecordConfig record;
    // Android
    QString androidAudioSource = QStringLiteral("unprocessed");
    bool androidUseLegacy = false;
    bool androidMuteAudio = false;
    bool androidManageBluetooth = false;
    bool androidSpeakerphone = false;
    QString androidAudioManagerMode = QStringLiteral("normal");
    // iOS
    int iosCategoryOptions = 32;  // allow Bluetooth A2DP
    bool iosManageAudioSession = true;
    bool reactsToInterruptions = false;
};

// The desk's use of the process audio session: every configuration change goes through one queue
// and gives up at its next step once it is stale (closed, engine disposed, invalidated, the owner
// check false, the caller gave up). Also the registry of sound activities. UI thread only; it must
// outlive its running switches (close() ends when they have).
class KivoAudioSession {
public:
    using StillCurrent = std::function<bool()>;
    using RouteReader = std::function<QCoro::Task<ActiveAudioOutput>()>;

    KivoAudioSession(KivoEngine& engine, std::function<bool()> ownerCheck, RouteReader routeReader,
                     SharedAudioSessionPort port = SharedAudioSessionPort());

    static const platform::AudioSessionConfiguration& kivoPlaybackConfiguration();
    static const platform::AudioSessionConfiguration& kivoRecordConfiguration();
    static KivoRecorderConfig kivoRecorderConfig(const QString& encoder);
    // Same when their JSON texts are equal.
    static bool sameConfiguration(const platform::AudioSessionConfiguration& a,
                                  const platform::AudioSessionConfiguration& b);

    // Playback configured and active before an engine exists; throws KivoAudioSessionException.
    static QCoro::Task<void> prepareForEngine(SharedAudioSessionPort port = SharedAudioSessionPort());

    // Record while the record session is held, else playback. False when the switch gave up.
    QCoro::Task<bool> ensureKivoSession(StillCurrent check = {});
    QCoro::Task<RecordSessionOutcome> enterRecordSession(StillCurrent check, RecordPurpose purpose);
    QCoro::Task<RecordSessionOutcome> holdRecordSession(StillCurrent check);
    QCoro::Task<bool> releaseRecordSession();
    RecordAvailability recordAvailability(RecordPurpose purpose);
    // True while no newer switch came and the session is still the desk's to use.
    StillCurrent captureOwnership() { return ownershipTest(); }

    void registerActivity(const KivoSoundActivityHandle& activity);
    void unregisterActivity(const KivoSoundActivityHandle& activity);
    bool isActivityActive(KivoSoundActivityKind kind) const;

    void invalidatePendingSwitches();
    QFuture<void> close();

    bool isClosed() const { return closed_; }
    bool recordHeld() const { return recordHeld_; }
    std::optional<std::int64_t> recordMarker() const { return recordMarker_; }
    int switchGeneration() const { return switchGeneration_; }

private:
    StillCurrent ownershipTest();
    QCoro::Task<bool> switchTo(platform::AudioSessionConfiguration configuration, StillCurrent check, QString label);
    QCoro::Task<bool> apply(platform::AudioSessionConfiguration configuration, QString label, StillCurrent maySwitch);
    QCoro::Task<QString> routeLabel();
    QCoro::Task<bool> recordSessionInPlace();
    static std::int64_t outputMarker(const KivoSnapshot& snapshot) { return snapshot.health.outputGeneration; }

    KivoEngine& engine_;
    RouteReader routeReader_;
    SharedAudioSessionPort port_;
    QList<KivoSoundActivityHandle> activities_;
    std::function<bool()> ownerCheck_;
    struct Pending {
        int id;
        SharedCompletion<void> done;
    };
    std::optional<Pending> pending_;
    int nextSwitchId_ = 0;
    int switchGeneration_ = 0;
    bool closed_ = false;
    bool recordHeld_ = false;
    std::optional<std::int64_t> recordMarker_;
};

}  // namespace quorvalen
