/*
 * Drives the platform's foreground service from three inputs: the output state, the recording flag
 * and the engine snapshots. After start(), a change in one of them runs update(), which publishes
 * the state and then brings the service in line through show() or turnOff(). Starting is
 * asynchronous: starting_ marks a call in flight, and startService() runs update() again once it
 * succeeds, to catch what changed meanwhile. dispose() drops the inputs before it stops a running
 * service.
 */
#include "screens/kivo_dj/services/kivo_background_service.h"

#include <QDebug>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/services/kivo_background_channel.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"

namespace quorvalen {

namespace {

void reportError(const char* what, const std::exception_ptr& error) {
    qWarning().noquote() << QStringLiteral("kivo_background: %1 failed: %2").arg(QLatin1String(what), errorTextOf(error));
}

// Sends one call nobody waits for; a failure is reported.
void sendSoft(QCoro::Task<void> call, const char* what) {
    // The closure captures nothing: task and label are parameters, so they live in the coroutine's
    // frame, while captures would die with the temporary closure. The label stays a bare pointer,
    // so pass string literals.
    detach(
        [](QCoro::Task<void> t, const char* what) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
            } catch (...) {
                reportError(what, std::current_exception());
            }
        }(std::move(call), what),
        "kivo_background");
}

bool anyDeckPlays(const KivoSnapshot& snapshot) {
    return snapshot.deckA.state == DeckState::playing || snapshot.deckB.state == DeckState::playing;
}

}  // namespace

KivoBackgroundTexts kivoBackgroundTexts() {
    const AppLocalizations& t = currentL10n();
    return {t.kivoBackgroundChannelName(), t.kivoBackgroundNotificationPlaying(), t.kivoBackgroundNotificationRecording()};
}

// The first match wins: a lost cable gives pausedByDrop even during a recording, while
// outputStopped counts only when nothing records or plays.
KivoBackgroundState kivoBackgroundStateOf(const KivoOutputState& output, bool recording, const KivoSnapshot& snapshot) {
    if (output.drop == OutputDrop::bluetoothLost || output.drop == OutputDrop::cableLost ||
        output.drop == OutputDrop::interfaceLost)
        return KivoBackgroundState::pausedByDrop;
    if (recording) return KivoBackgroundState::recording;
    if (anyDeckPlays(snapshot)) return KivoBackgroundState::playing;
    if (output.drop == OutputDrop::outputStopped) return KivoBackgroundState::stoppedByEngine;
    return KivoBackgroundState::stopped;
}

std::unique_ptr<KivoBackgroundService> KivoBackgroundService::forEngine(PlatformKivoBackgroundChannel& channel,
                                                                        ListenableValue<KivoOutputState>& outputState,
                                                                        ListenableValue<bool>& recording,
                                                                        KivoSnapshotStream& snapshots,
                                                                        KivoBackgroundTextsProvider texts) {
    return std::unique_ptr<KivoBackgroundService>(
        new KivoBackgroundService(channel, outputState, recording, snapshots, std::move(texts)));
}

KivoBackgroundService::KivoBackgroundService(PlatformKivoBackgroundChannel& channel,
                                             ListenableValue<KivoOutputState>& outputState,
                                             ListenableValue<bool>& recording, KivoSnapshotStream& snapshots,
                                             KivoBackgroundTextsProvider texts)
    : channel_(channel), outputState_(outputState), recording_(recording), snapshots_(snapshots),
      texts_(std::move(texts)) {}

KivoBackgroundService::~KivoBackgroundService() {
    *alive_ = false;
    // Key 0 means no listener to remove: start() never ran, or dispose() has already taken it off.
    if (outputKey_) outputState_.removeListener(outputKey_);
    if (recordingKey_) recording_.removeListener(recordingKey_);
}

void KivoBackgroundService::start() {
    if (disposed_) throw KivoStateError(QStringLiteral("Background service is disposed"));
    if (started_) return;
    started_ = true;
    subscription_ = std::make_unique<QObject>();
    snapshots_.listen(subscription_.get(), [this](const KivoSnapshot& snapshot) {
        lastSnapshot_ = snapshot;
        update();
    });
    outputKey_ = outputState_.addListener([this] { update(); });
    recordingKey_ = recording_.addListener([this] { update(); });
}

void KivoBackgroundService::update() {
    // Until a first snapshot arrives the decks' state is unknown, so changes of output or
    // recording alone do nothing.
    if (!lastSnapshot_ || disposed_) return;
    const bool recording = recording_.value();
    state_.setValue(kivoBackgroundStateOf(outputState_.value(), recording, *lastSnapshot_));
    // The service follows recording and decks, not the published state: a cable lost while
    // recording publishes pausedByDrop, yet the service stays on.
    if (!recording && !anyDeckPlays(*lastSnapshot_)) {
        if (serviceOn_) turnOff();
        return;
    }
    const KivoBackgroundTexts texts = texts_();
    show(recording ? texts.recording : texts.playing, texts.channelName);
}

void KivoBackgroundService::show(const QString& text, const QString& channelName) {
    if (serviceOn_) {
        // Snapshots that leave the text as it is must not each cost a platform call.
        if (shownText_ == text) return;
        shownText_ = text;
        sendSoft(channel_.setText(text), "setText");
    } else if (!starting_) {
        // Reached only with no start in flight, so quick updates cannot start the service twice.
        detach(startService(text, channelName), "kivo_background");
    }
}

QCoro::Task<void> KivoBackgroundService::startService(QString text, QString channelName) {
    starting_ = true;
    // The frame keeps its own reference to the flag, because the service may be destroyed during
    // the await; no member may be touched afterwards until the flag is checked.
    const std::shared_ptr<bool> alive = alive_;
    try {
        auto starting = channel_.start(text, channelName);
        co_await std::move(starting);
    } catch (...) {
        if (!*alive) co_return;
        reportError("start", std::current_exception());
        // With the mark cleared and serviceOn_ still false, the next update that needs the service
        // tries again.
        starting_ = false;
        co_return;
    }
    if (!*alive) co_return;
    starting_ = false;
    serviceOn_ = true;
    shownText_ = text;
    // A dispose() during the start saw serviceOn_ false and sent no stop, so the stop is sent
    // here.
    if (disposed_) {
        turnOff();
        co_return;
    }
    // If a recording began during a start made with the playing text, this sends the recording
    // text; if the decks stopped, it turns the service off.
    update();
}

void KivoBackgroundService::turnOff() {
    // Cleared without waiting for the platform's answer, so a deck that plays again leads to a new
    // start.
    serviceOn_ = false;
    shownText_.reset();
    sendSoft(channel_.stop(), "stop");
}

void KivoBackgroundService::dispose() {
    if (disposed_) return;
    disposed_ = true;
    subscription_.reset();
    if (outputKey_) outputState_.removeListener(std::exchange(outputKey_, 0));
    if (recordingKey_) recording_.removeListener(std::exchange(recordingKey_, 0));
    if (serviceOn_) turnOff();
    state_.dispose();
}

}  // namespace quorvalen
