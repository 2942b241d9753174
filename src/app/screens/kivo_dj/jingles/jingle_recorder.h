#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/listenable_value.h"
#include "core/async/shared_completion.h"
#include "core/time/scheduler.h"
#include "platform/audio_recorder.h"
#include "screens/kivo_dj/jingles/jingle_library.h"
#include "screens/kivo_dj/jingles/jingle_wav.h"
#include "services/audio_route_service.h"

namespace quorvalen {

class KivoAudioSession;
class KivoSnapshotStream;

// Why a recording cannot start.
enum class JingleRecordBlock { disposed, busy, setRecording, microphoneDenied, transitionArmed, bluetoothBusy, sessionFailed };
// What the automatic save after a deck start came to.
enum class JingleRecorderNotice { savedByDeck, tooShort, saveFailed };

// Records one jingle take from the microphone into a temporary WAV file, cuts it, previews the cut
// through the jingle player and saves it into the library. While it records, the library refuses
// jingle triggers and a deck that starts ends the take, which then saves itself. Work that a later
// start, discard, deck start or close overtakes gives up by the generation number. UI thread only;
// `changed` tells about every change until it is closed.
class JingleRecorder : public QObject, public std::enable_shared_from_this<JingleRecorder> {
    Q_OBJECT
public:
    using Microseconds = std::chrono::microseconds;
    static constexpr Millis kTick{100};
    static constexpr Millis kCap{30000};
    static constexpr Microseconds kAutoSaveMinimum{1'000'000};
    static inline const QString kPreviewTag = QStringLiteral("rec:temp");

    struct Inputs {
        std::shared_ptr<JingleLibrary> library;
        KivoAudioSession* session = nullptr;
        ListenableValue<bool>* setRecording = nullptr;
        std::shared_ptr<KivoSnapshotStream> snapshots;
        AudioRouteService* routes = nullptr;
        platform::AudioRecorderFactory* recorders = nullptr;
        Scheduler* scheduler = nullptr;
        // The folder take folders are made in; the platform's temporary folder when empty.
        std::function<QString()> temporaryDirectory;
    };

    static std::shared_ptr<JingleRecorder> create(Inputs inputs);
    ~JingleRecorder() override;

    std::optional<JingleRecordBlock> recordBlock() const;
    bool canRecord() const { return !recordBlock(); }
    bool canUseCut() const;
    bool hasUnsavedTake() const;

    bool recording() const { return recording_; }
    const std::optional<JingleWav>& take() const { return take_; }
    const QList<double>& peaks() const { return peaks_; }
    double cutStart() const { return cutStart_; }
    double cutEnd() const { return cutEnd_; }
    Microseconds elapsed() const { return elapsed_; }
    std::optional<double> level() const { return level_; }
    std::optional<JingleRecorderNotice> notice() const { return notice_; }
    const std::optional<JingleRecord>& saved() const { return saved_; }
    const std::optional<ActiveAudioOutput>& output() const { return output_; }
    const std::optional<QString>& takePath() const { return takePath_; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    bool starting() const { return starting_.has_value(); }
    bool stopping() const { return stopping_.has_value(); }
    bool previewing() const { return previewing_.has_value(); }
    bool saving() const { return saving_.has_value(); }

    QCoro::Task<void> refreshPermission();
    // None when the microphone runs.
    QCoro::Task<std::optional<JingleRecordBlock>> start();
    QCoro::Task<void> stop();
    // Seconds within the take ("Cut outside the take"); ignored while other work is under way.
    void setCut(double start, double end);
    QCoro::Task<JingleTriggerOutcome> playCut();
    QCoro::Task<std::optional<JingleRecord>> save();
    QCoro::Task<void> discard();
    QCoro::Task<void> close();
    void dispose();

signals:
    void changed();

private:
    using Step = std::function<QCoro::Task<void>()>;

    explicit JingleRecorder(Inputs inputs);
    void begin();
    void notify();
    void report(const std::exception_ptr& error);
    bool engineDisposed() const;
    std::optional<JingleRecordBlock> sessionBlock() const;
    std::optional<JingleRecordBlock> startBlock() const;
    std::function<bool()> stillCurrent(int generation) const;

    QCoro::Task<std::optional<JingleRecordBlock>> startBody();
    QCoro::Task<std::optional<JingleRecordBlock>> startSteps(bool& succeeded);
    QCoro::Task<void> requestStop(Step afterCapture);
    QCoro::Task<void> stopBody(Step afterCapture);
    QCoro::Task<void> beforeDeckSound(std::shared_ptr<SoundGateCancellation> cancellation);
    QCoro::Task<void> saveInterruptedTake();
    QCoro::Task<void> leaveSession();
    QCoro::Task<JingleTriggerOutcome> previewBody(int generation);
    QCoro::Task<std::optional<JingleRecord>> saveCut(int generation, QString name);
    void releasePreview();
    void deleteTake();
    void dropDeckListener();
    void follow(const KivoSnapshot& snapshot);
    static QCoro::Task<void> awaitSlot(std::optional<SharedCompletion<void>> slot);
    // Runs the body as the operation in flight of the slot's kind, notifying as it begins and ends.
    QCoro::Task<void> inFlight(std::optional<SharedCompletion<void>>& slot, Step body);

    Inputs inputs_;
    JingleLibrary& library_;
    KivoAudioSession& session_;
    ListenableValue<bool>& setRecording_;
    Scheduler& scheduler_;
    std::unique_ptr<platform::AudioRecorder> recorder_;
    std::unique_ptr<QObject> snapshotSubscription_;
    std::unique_ptr<AudioRouteService::Watch> outputWatch_;
    int setRecordingKey_ = 0;
    TimerHandle levelTimer_;
    TimerHandle tickTimer_;
    TimerHandle capTimer_;
    std::optional<Millis> startedAt_;
    std::optional<QString> takeFolder_;
    std::optional<SharedCompletion<void>> starting_;
    std::optional<SharedCompletion<void>> stopping_;
    std::optional<SharedCompletion<void>> previewing_;
    std::optional<SharedCompletion<void>> saving_;
    std::optional<SharedCompletion<void>> closing_;
    bool closed_ = false;
    bool inSession_ = false;
    bool recording_ = false;
    bool microphoneDenied_ = false;
    int generation_ = 0;
    bool deckAPlaying_ = false;
    bool deckBPlaying_ = false;
    std::optional<JingleWav> take_;
    double cutStart_ = 0;
    double cutEnd_ = 0;
    QList<double> peaks_;
    std::function<void()> unregisterDeckListener_;
    std::shared_ptr<SoundGateCancellation> deckCancellation_;
    bool deckInterrupted_ = false;
    bool leaving_ = false;
    std::function<bool()> ownsCapture_ = [] { return true; };
    QString name_;
    std::optional<JingleRecorderNotice> notice_;
    std::optional<JingleRecord> saved_;
    std::optional<ActiveAudioOutput> output_;
    std::optional<QString> takePath_;
    Microseconds elapsed_{0};
    std::optional<double> level_;
};

}  // namespace quorvalen
