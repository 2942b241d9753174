/*
 * Switches the process audio session between a playback and a record configuration, one switch at
 * a time. The public calls pick a configuration and a check, switchTo queues them behind the
 * previous switch, and apply does the work, asking after each wait whether the switch may still go
 * on. They share the held flag that ensureKivoSession reads, the generation that makes older
 * switches stale, and the marker that lets a repeated hold skip the switch.
 */
#include "screens/kivo_dj/services/kivo_audio_session.h"

#include <QJsonDocument>
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {

QString jsonText(const platform::AudioSessionConfiguration& configuration) {
    return QString::fromUtf8(QJsonDocument(configuration.toJson()).toJson(QJsonDocument::Compact));
}

QString exceptionText(const QString& message, const std::optional<QString>& cause) {
    QString text = QStringLiteral("KivoAudioSessionException: ") + message;
    if (cause) text += QStringLiteral(" (") + *cause + QLatin1Char(')');
    return text;
}

}  // namespace

KivoAudioSessionException::KivoAudioSessionException(const QString& message, std::optional<QString> cause)
    : std::runtime_error(exceptionText(message, cause).toStdString()), message_(message), cause_(std::move(cause)) {}

KivoAudioSession::KivoAudioSession(KivoEngine& engine, std::function<bool()> ownerCheck, RouteReader routeReader,
                                   SharedAudioSessionPort port)
    : engine_(engine), routeReader_(std::move(routeReader)), port_(port), ownerCheck_(std::move(ownerCheck)) {}

const platform::AudioSessionConfiguration& KivoAudioSession::kivoPlaybackConfiguration() {
    static const platform::AudioSessionConfiguration playback{
        QStringLiteral("playback"), 0, QStringLiteral("default"), QStringLiteral("music"), 0, 1, 1};
    return playback;
}

const platform::AudioSessionConfiguration& KivoAudioSession::kivoRecordConfiguration() {
    // allow Bluetooth A2DP (32) with default to speaker (8)
    static const platform::AudioSessionConfiguration record{
        QStringLiteral("playAndRecord"), 32 | 8, QStringLiteral("default"), QStringLiteral("music"), 0, 1, 1};
    return record;
}

KivoRecorderConfig KivoAudioSession::kivoRecorderConfig(const QString& encoder) {
    KivoRecorderConfig config;
    config.encoder = encoder;
    config.record.bitRate = 128000;
    config.record.sampleRate = 48000;
    config.record.numChannels = 1;
    config.record.autoGain = false;
    config.record.echoCancel = false;
    config.record.noiseSuppress = false;
    return config;
}

bool KivoAudioSession::sameConfiguration(const platform::AudioSessionConfiguration& a,
                                         const platform::AudioSessionConfiguration& b) {
    return jsonText(a) == jsonText(b);
}

// Works on the given port alone, with no queue and no ownership check. Failures of another type
// are wrapped with their text as the cause, so callers have one exception type to catch.
QCoro::Task<void> KivoAudioSession::prepareForEngine(SharedAudioSessionPort port) {
    bool active = false;
    try {
        auto configuring = port.configure(kivoPlaybackConfiguration());
        co_await std::move(configuring);
        active = co_await port.setActive();
    } catch (const KivoAudioSessionException&) {
        throw;
    } catch (...) {
        throw KivoAudioSessionException(QStringLiteral("the system refused the playback session"),
                                        errorTextOf(std::current_exception()));
    }
    if (!active) throw KivoAudioSessionException(QStringLiteral("the system did not activate it"));
}

KivoAudioSession::StillCurrent KivoAudioSession::ownershipTest() {
    // Only invalidatePendingSwitches raises the generation: a test taken at 2 fails once the
    // number is 3, while a further switchTo leaves it valid. An empty owner check counts as no.
    const int generation = switchGeneration_;
    return [this, generation] {
        return !closed_ && !engine_.isDisposed() && switchGeneration_ == generation && ownerCheck_ && ownerCheck_();
    };
}

QCoro::Task<bool> KivoAudioSession::switchTo(platform::AudioSessionConfiguration configuration, StillCurrent check,
                                             QString label) {
    // Taken before the queue wait, so an invalidation during that wait makes apply give up before
    // it touches the port.
    StillCurrent owns = ownershipTest();
    StillCurrent maySwitch = [owns, check] { return owns() && (!check || check()); };
    std::optional<Pending> previous = pending_;
    const int id = ++nextSwitchId_;
    SharedCompletion<void> done;
    // The newest switch takes over pending_ before it waits, so the next caller queues behind it.
    // With A running, B waits for A and C for B.
    pending_ = Pending{id, done};
    if (previous && !previous->done.isFinished()) co_await previous->done.future();

    std::exception_ptr error;
    bool result = false;
    try {
        auto applying = apply(std::move(configuration), label, maySwitch);
        result = co_await std::move(applying);
    } catch (...) {
        error = std::current_exception();
    }
    // Completed after a failure too, or the switches behind would wait for ever. pending_ is
    // cleared only if no later switch has taken its place.
    done.complete();
    if (pending_ && pending_->id == id) pending_.reset();
    if (error) std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<bool> KivoAudioSession::apply(platform::AudioSessionConfiguration configuration, QString label,
                                          StillCurrent maySwitch) {
    if (!maySwitch()) co_return false;
    bool changed = false;
    QString before;
    try {
        const std::optional<platform::AudioSessionConfiguration> current = co_await port_.currentConfiguration();
        if (!maySwitch()) co_return false;
        // No current configuration counts as a difference. When the two are equal, configuring and
        // the route note are skipped, but the session is still activated.
        changed = !current || !sameConfiguration(*current, configuration);
        if (changed) {
            before = co_await routeLabel();
            if (!maySwitch()) co_return false;
            auto configuring = port_.configure(configuration);
            co_await std::move(configuring);
            if (!maySwitch()) co_return false;
        }
        const bool active = co_await port_.setActive();
        if (!maySwitch()) co_return false;
        if (!active) throw KivoAudioSessionException(QStringLiteral("the system did not activate it"));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A switch that has gone stale reports false rather than its error, and no note is
        // written.
        if (!maySwitch()) co_return false;
        engine_.note(QStringLiteral("audio_session_failed"), label + QStringLiteral(": ") + errorTextOf(error));
        try {
            // KivoAudioSessionException keeps its message; anything else becomes, for the label
            // "record", "the system refused the record session" with the error's text as the
            // cause.
            std::rethrow_exception(error);
        } catch (const KivoAudioSessionException&) {
            throw;
        } catch (...) {
            throw KivoAudioSessionException(QStringLiteral("the system refused the ") + label +
                                                QStringLiteral(" session"),
                                            errorTextOf(error));
        }
    }

    // The marker keeps the output generation at which the record session was applied, for
    // recordSessionInPlace to compare later. A playback switch clears it.
    if (sameConfiguration(configuration, kivoRecordConfiguration()))
        recordMarker_ = outputMarker(engine_.readSnapshot());
    else
        recordMarker_.reset();

    if (changed) {
        const QString after = co_await routeLabel();
        if (!maySwitch()) co_return false;
        engine_.note(QStringLiteral("audio_session"),
                     label + QStringLiteral("; before=") + before + QStringLiteral("; after=") + after);
    }
    co_return true;
}

QCoro::Task<QString> KivoAudioSession::routeLabel() {
    try {
        const ActiveAudioOutput output = co_await routeReader_();
        const QString name = toString(output.kind);  // "OutputKind.speaker"
        // In "OutputKind.speaker" the last dot is at 10, so the text from 11 on, "speaker", is
        // returned. Without a dot lastIndexOf gives -1 and the whole name stays.
        co_return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
    } catch (...) {
        // The label only serves the note, so a failed read becomes text rather than failing the
        // switch.
        co_return QStringLiteral("unreadable(") + errorTextOf(std::current_exception()) + QLatin1Char(')');
    }
}

QCoro::Task<bool> KivoAudioSession::ensureKivoSession(StillCurrent check) {
    auto switching = recordHeld_ ? switchTo(kivoRecordConfiguration(), std::move(check), QStringLiteral("record"))
                                 : switchTo(kivoPlaybackConfiguration(), std::move(check), QStringLiteral("kivo"));
    co_return co_await std::move(switching);
}

RecordAvailability KivoAudioSession::recordAvailability(RecordPurpose purpose) {
    // An armed transition refuses both purposes and is tested first; live voice is then allowed
    // even on a Bluetooth call output.
    if (isActivityActive(KivoSoundActivityKind::transitionArmed)) return RecordAvailability::refusedTransitionArmed;
    if (purpose == RecordPurpose::liveVoice) return RecordAvailability::available;
    // A capture would take over the Bluetooth call link the engine plays on.
    return engine_.readSnapshot().output.kind == OutputKind::bluetoothCall ? RecordAvailability::refusedBluetoothBusy
                                                                          : RecordAvailability::available;
}

// Checks and refusals come before the queue, so a refused request leaves the session as it is. A
// switch that gives up becomes cancelled and a KivoAudioSessionException becomes failed; other
// exceptions pass through.
QCoro::Task<RecordSessionOutcome> KivoAudioSession::enterRecordSession(StillCurrent check, RecordPurpose purpose) {
    if (closed_ || engine_.isDisposed() || !(ownerCheck_ && ownerCheck_()) || (check && !check()))
        co_return RecordSessionOutcome::cancelled;
    switch (recordAvailability(purpose)) {
    case RecordAvailability::refusedBluetoothBusy:
        co_return RecordSessionOutcome::refusedBluetoothBusy;
    case RecordAvailability::refusedTransitionArmed:
        co_return RecordSessionOutcome::refusedTransitionArmed;
    case RecordAvailability::available:
        break;
    }
    try {
        auto switching = switchTo(kivoRecordConfiguration(), std::move(check), QStringLiteral("record"));
        const bool entered = co_await std::move(switching);
        co_return entered ? RecordSessionOutcome::entered : RecordSessionOutcome::cancelled;
    } catch (const KivoAudioSessionException&) {
        co_return RecordSessionOutcome::failed;
    }
}

QCoro::Task<RecordSessionOutcome> KivoAudioSession::holdRecordSession(StillCurrent check) {
    StillCurrent owns = ownershipTest();
    auto passes = [owns, check] { return owns() && (!check || check()); };
    if (!passes()) co_return RecordSessionOutcome::cancelled;
    if (recordAvailability(RecordPurpose::liveVoice) == RecordAvailability::refusedTransitionArmed)
        co_return RecordSessionOutcome::refusedTransitionArmed;
    // A hold already in force needs no switch while the record session is still in place.
    // Ownership is asked again because the look-up waited.
    if (recordHeld_ && co_await recordSessionInPlace())
        co_return passes() ? RecordSessionOutcome::entered : RecordSessionOutcome::cancelled;
    // Set before the switch, so that an ensureKivoSession call during the wait asks for record and
    // not playback. An ending other than entered takes it back.
    recordHeld_ = true;
    RecordSessionOutcome outcome = RecordSessionOutcome::failed;
    try {
        auto entering = enterRecordSession(check, RecordPurpose::liveVoice);
        outcome = co_await std::move(entering);
    } catch (...) {
        recordHeld_ = false;
        throw;
    }
    if (outcome != RecordSessionOutcome::entered) recordHeld_ = false;
    co_return outcome;
}

QCoro::Task<bool> KivoAudioSession::recordSessionInPlace() {
    if (!recordMarker_) co_return false;
    const std::optional<platform::AudioSessionConfiguration> current = co_await port_.currentConfiguration();
    // Checked again, as a playback switch or an invalidation may have cleared the marker during
    // the wait, and it is dereferenced below.
    if (!recordMarker_) co_return false;
    const KivoSnapshot snapshot = engine_.readSnapshot();
    // With a marker of 4 and an output generation of 5 the output has changed since, so the hold
    // must switch again.
    co_return *recordMarker_ == outputMarker(snapshot) && current &&
        sameConfiguration(*current, kivoRecordConfiguration());
}

QCoro::Task<bool> KivoAudioSession::releaseRecordSession() {
    // Cleared first, since ensureKivoSession picks the configuration by this flag.
    recordHeld_ = false;
    auto ensuring = ensureKivoSession();
    co_return co_await std::move(ensuring);
}

void KivoAudioSession::registerActivity(const KivoSoundActivityHandle& activity) {
    // Null handles are kept out because isActivityActive dereferences each entry.
    if (activity && !activities_.contains(activity)) activities_.append(activity);
}

void KivoAudioSession::unregisterActivity(const KivoSoundActivityHandle& activity) { activities_.removeAll(activity); }

bool KivoAudioSession::isActivityActive(KivoSoundActivityKind kind) const {
    for (const auto& activity : activities_)
        if (activity->kind == kind && activity->isActive && activity->isActive()) return true;
    return false;
}

void KivoAudioSession::invalidatePendingSwitches() {
    // Running and queued switches see the new number at their next check and return false.
    // Clearing the marker sends the next hold through a full switch.
    ++switchGeneration_;
    recordMarker_.reset();
}

QFuture<void> KivoAudioSession::close() {
    if (!closed_) {
        closed_ = true;
        invalidatePendingSwitches();
    }
    // The newest switch waits for those before it, so its future covers them all. With none
    // pending, an already finished future is returned.
    if (pending_) return pending_->done.future();
    SharedCompletion<void> done;
    done.complete();
    return done.future();
}

}  // namespace quorvalen
