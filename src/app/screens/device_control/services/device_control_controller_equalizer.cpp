/*
 * Reads and changes a device's input equalizer and judges each write by what a following full read
 * shows, not by the device's answer. Reading, setting one band, applying a table and zeroing run
 * as bodies under inputEqualizerLock_, and the helpers they call rely on that lock being held. A
 * body carries the session number taken when it was requested, and compares it with
 * inputEqualizerSession_ after waits so that an old session cannot alter newer state. Readings
 * pass through adoptInputEqualizer, which updates the cached gains and layout and notifies. A
 * reading that fits neither the old nor the wanted state ends the writing and is kept as a
 * finding.
 */
#include <QDebug>

#include "screens/device_control/models/protocol_errors.h"
#include "screens/device_control/services/at_frame_cutter.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/failure_text.h"

namespace quorvalen {

namespace {


// Two readings match only if both the gains and the sections outside the equalizer are equal, so a
// side effect elsewhere also counts as a difference.
bool sameReading(const EqualizerReading& a, const EqualizerReading& b) { return a.gains == b.gains && a.outside == b.outside; }
}  // namespace

// The enumerator's integer value indexes the array, so the names must stay in the order the
// enumerators are declared, and a new enumerator needs its name at the same position.
QString inputEqualizerWriteText(InputEqualizerWrite value) {
    static const char* const names[] = {"alreadyThere", "confirmed", "notConfirmed", "changedSomethingElse",
                                        "changedOutsideEqualizer", "failed", "refused", "superseded"};
    return QStringLiteral("InputEqualizerWrite.") + QLatin1String(names[static_cast<int>(value)]);
}

// Indexed by enumerator value like the text function above, so this list and the enum must change
// together.
QString inputEqualizerApplyText(InputEqualizerApply value) {
    static const char* const names[] = {"applied", "alreadyThere", "restored", "notRestored", "changedSomethingElse",
                                        "changedOutsideEqualizer", "failed", "refused"};
    return QStringLiteral("InputEqualizerApply.") + QLatin1String(names[static_cast<int>(value)]);
}

// Sections are compared by position, not looked up by name. An inserted section therefore also
// reports those shifted behind it: A, B against A, X, B gives X and B. A section present on one
// side only counts as changed, and a repeated name is listed once.
QStringList sectionsThatChanged(const std::vector<FullReadSection>& before, const std::vector<FullReadSection>& after) {
    QStringList names;
    const size_t length = std::max(before.size(), after.size());
    for (size_t i = 0; i < length; ++i) {
        const FullReadSection* a = i < before.size() ? &before[i] : nullptr;
        const FullReadSection* b = i < after.size() ? &after[i] : nullptr;
        if (a && b && *a == *b) continue;
        // One of the two pointers is set here because i is below the longer length; the newer name
        // wins when both exist.
        const QString name = b ? b->name : a->name;
        if (!names.contains(name)) names << name;
    }
    return names;
}

// The layout fitted to the band count last read takes precedence over the profile's general one.
// The pointer refers into a member, so it must not be kept across a co_await: adoptInputEqualizer
// may replace inputEqualizerSpec_ in the meantime.
const InputEqualizerLayout* DeviceControlController::equalizerLayout() const {
    if (inputEqualizerSpec_) return &*inputEqualizerSpec_;
    if (profile_ && profile_->inputEqualizer) return &*profile_->inputEqualizer;
    return nullptr;
}

// Checked again before sending after a wait, since the controller may have closed, the link
// dropped or a new session begun while the coroutine was suspended.
bool DeviceControlController::maySendInSession(int session) const {
    return !closed_ && link_->isConnected() && session == inputEqualizerSession_;
}

// Link errors are logged and become nullopt, which callers treat as no reading. Any other
// exception is passed on, so a programming error is not mistaken for a silent device.
QCoro::Task<std::optional<QString>> DeviceControlController::fullReadOnce() {
    auto link = link_;
    AsyncSlot<QString> reply = slotOf(link->requestFullRead(ProtocolCodec::kFullRead));
    co_await reply.settled();
    if (reply.error()) {
        if (!isLinkError(reply.error())) std::rethrow_exception(reply.error());
        qInfo().noquote() << QStringLiteral("device_read_input_equalizer_failed: ") + failureText(reply.error());
        co_return std::nullopt;
    }
    co_return reply.result();
}

// Opens the link again and repeats the full read once. The reply is returned even when it is still
// incomplete, so the caller has to test it with isWholeReply again.
QCoro::Task<std::optional<QString>> DeviceControlController::renewAndReadAgain(int session) {
    const QString head = QStringLiteral("device_input_equalizer_reconnected: a; came back without its close; ");
    auto link = link_;
    AsyncSlot<Nothing> renewal = slotOf(link->renewSession());
    co_await renewal.settled();
    if (renewal.error()) {
        qInfo().noquote() << head + QStringLiteral("the link could not be opened again (") +
                                 failureText(renewal.error()) + QLatin1Char(')');
        co_return std::nullopt;
    }
    // Renewing the link takes time, and the session may have ended during it.
    if (!maySendInSession(session)) co_return std::nullopt;
    auto reading = fullReadOnce();
    const std::optional<QString> reply = co_await std::move(reading);
    const bool whole = reply && FullReadCollector::isWholeReply(*reply);
    qInfo().noquote() << head + QStringLiteral("the link was opened again once, and a; then came back ") +
                             (whole ? QStringLiteral("whole") : QStringLiteral("without its close again"));
    co_return reply;
}

// Returns a reading only if the reply is whole, both parts parse and the gain count equals
// expected, when one is given. The tries cover replies that are whole but unusable. An incomplete
// reply is instead answered by renewing the link, at most once per call; a second incomplete reply
// ends the call whatever tries remain.
QCoro::Task<std::optional<EqualizerReading>> DeviceControlController::askInputEqualizer(int session, int tries,
                                                                                       std::optional<int> expected) {
    // Declared outside the loop so that the single renewal is shared by all tries.
    bool renewed = false;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        if (!maySendInSession(session) || !codec_) co_return std::nullopt;
        auto reading = fullReadOnce();
        std::optional<QString> reply = co_await std::move(reading);
        if (!reply || !FullReadCollector::isWholeReply(*reply)) {
            if (renewed || !maySendInSession(session)) co_return std::nullopt;
            renewed = true;
            auto again = renewAndReadAgain(session);
            reply = co_await std::move(again);
            if (!reply || !FullReadCollector::isWholeReply(*reply)) co_return std::nullopt;
        }
        // Tested again because codec_ may have been cleared while the reply was awaited.
        if (!codec_) co_return std::nullopt;
        const auto gains = codec_->readInputEqualizer(*reply);
        const auto outside = codec_->readOutsideInputEqualizer(*reply);
        // Gains and outside sections come from the same reply, so they describe one moment. With
        // expected 10, a reply holding 9 gains is rejected here and logged as a fault, which keeps
        // later index-by-index comparisons within equal sizes.
        if (gains.value && outside.value && (!expected || *expected == int(gains.value->size())))
            co_return EqualizerReading{*gains.value, *outside.value};
        const QString fault = gains.fault     ? *gains.fault
                              : outside.fault ? *outside.fault
                                              : QStringLiteral("%1 gains, the sequence began with %2")
                                                    .arg(gains.value ? gains.value->size() : 0)
                                                    .arg(expected.value_or(0));
        qInfo().noquote() << QStringLiteral("device_read_input_equalizer_failed: ") + fault;
        // The pause lies between tries only; after the last one the failure is returned at once.
        if (attempt < tries) co_await clock_.sleep(Millis(250));
    }
    co_return std::nullopt;
}

// Makes a reading the controller's known state, or with nullopt drops the cached gains and marks
// the equalizer unreadable. A call from an earlier session does nothing, so callers may call it
// first and test the session afterwards.
void DeviceControlController::adoptInputEqualizer(std::optional<std::vector<int>> gains, int session) {
    if (session != inputEqualizerSession_) return;
    if (gains) {
        // The layout is refitted to the number of gains actually read. If that yields nothing,
        // equalizerLayout falls back to the profile's layout.
        inputEqualizerSpec_ = profile_ && profile_->inputEqualizer
                                  ? profile_->inputEqualizer->forBandCount(int(gains->size()))
                                  : std::nullopt;
        inputEqualizerGains_ = std::move(gains);
        inputEqualizerReading_ = InputEqualizerReading::read;
    } else {
        inputEqualizerGains_.reset();
        inputEqualizerReading_ = InputEqualizerReading::unreadable;
    }
    safeNotify();
}

// Reads the equalizer under the lock and returns true only if the reading was adopted. A
// successful read also clears the marks left by earlier unconfirmed writes, since the cached gains
// now come from the device.
QCoro::Task<bool> DeviceControlController::readInputEqualizer() {
    if (!equalizerLayout()) co_return false;
    // The shared pointer is held by the body as well, so the controller stays alive while the work
    // waits for the lock or for the device.
    auto self = shared_from_this();
    const int session = inputEqualizerSession_;
    std::function<QCoro::Task<bool>(AsyncFlow)> body = [self, session](AsyncFlow) -> QCoro::Task<bool> {
        // Closing, loss of the codec or a session change can happen while this body waits for the
        // lock, so the conditions are tested once it runs.
        if (self->closed_ || !self->codec_ || session != self->inputEqualizerSession_) co_return false;
        self->inputEqualizerReading_ = InputEqualizerReading::reading;
        self->safeNotify();
        auto asking = self->askInputEqualizer(session, 2, std::nullopt);
        const std::optional<EqualizerReading> reading = co_await std::move(asking);
        // After a session change the reading state belongs to the new session and must not be
        // touched from here.
        if (session != self->inputEqualizerSession_) co_return false;
        self->adoptInputEqualizer(reading ? std::optional(reading->gains) : std::nullopt, session);
        if (!reading) co_return false;
        self->notConfirmed_.clear();
        self->inputEqualizerZeroNotConfirmed_ = false;
        self->safeNotify();
        co_return true;
    };
    auto running = inputEqualizerLock_.run<bool>(body, QStringLiteral("read"));
    const bool read = co_await std::move(running);
    co_return read;
}

// True means the device acknowledged the command. False covers a link error as well as any other
// answer, and does not prove that the write had no effect, which is why callers read back.
QCoro::Task<bool> DeviceControlController::sendBandWrite(QString command) {
    auto link = link_;
    AsyncSlot<QString> reply = slotOf(link->request(command, Millis(1200)));
    co_await reply.settled();
    if (reply.error()) {
        if (!isLinkError(reply.error())) std::rethrow_exception(reply.error());
        qInfo().noquote() << QStringLiteral("device_write_input_equalizer_unanswered: ") + failureText(reply.error());
        co_return false;
    }
    if (ProtocolCodec::isAck(reply.result())) co_return true;
    qInfo().noquote() << QStringLiteral("device_write_input_equalizer_not_ok: ") + command + QStringLiteral(" answered ") +
                             quoted(reply.result().trimmed());
    co_return false;
}

// The newest request for a band wins. If band 3 is asked for 20 tenths and then 35 while the first
// still waits for the lock, the first body finds 35 in onTheWay_ and returns superseded without
// sending. A band outside the layout raises RangeError, while a state that does not allow writing
// returns refused.
QCoro::Task<InputEqualizerWrite> DeviceControlController::setInputEqualizerGain(int band, double db) {
    const InputEqualizerLayout* layout = equalizerLayout();
    if (!layout) co_return InputEqualizerWrite::refused;
    if (band < 0 || band >= layout->bandCount())
        throw RangeError(QStringLiteral("band"), QStringLiteral("%1 is not a band of the layout").arg(band));
    const int tenths = layout->tenthsOf(db);
    if (!isInputEqualizerWritable()) co_return InputEqualizerWrite::refused;
    auto self = shared_from_this();
    const int session = inputEqualizerSession_;
    // Recorded before queueing for the lock; an older body still waiting can only recognise that
    // it is outdated if the new value is already here.
    onTheWay_[band] = tenths;
    notConfirmed_.erase(band);
    safeNotify();
    std::function<QCoro::Task<InputEqualizerWrite>(AsyncFlow)> body =
        [self, band, tenths, session](AsyncFlow) -> QCoro::Task<InputEqualizerWrite> {
        if (session != self->inputEqualizerSession_) co_return InputEqualizerWrite::refused;
        const auto way = self->onTheWay_.find(band);
        if (way == self->onTheWay_.end() || way->second != tenths) co_return InputEqualizerWrite::superseded;
        // The slot holds back an error from the write until the mark is removed and listeners are
        // notified; the outcome is taken from it only at the end.
        AsyncSlot<InputEqualizerWrite> written = slotOf(self->singleBandWrite(band, tenths, session));
        co_await written.settled();
        const auto still = self->onTheWay_.find(band);
        // A newer request may have replaced the value while this write was running. Its entry must
        // stay, or its own body would take itself for superseded.
        if (still != self->onTheWay_.end() && still->second == tenths && session == self->inputEqualizerSession_)
            self->onTheWay_.erase(still);
        self->safeNotify();
        co_return written.result();
    };
    auto running = inputEqualizerLock_.run<InputEqualizerWrite>(body, QStringLiteral("band ") + QString::number(band));
    const InputEqualizerWrite result = co_await std::move(running);
    co_return result;
}

// Reads the state before, sends one band and reads back, up to three times. The command is
// repeated only while the reading equals the one from before; any change goes to judgeChange or
// stopWritingTable, and a failed read ends the write because the device's state is then unknown.
QCoro::Task<InputEqualizerWrite> DeviceControlController::singleBandWrite(int band, int tenths, int session) {
    if (!codec_ || !isInputEqualizerWritable()) co_return InputEqualizerWrite::refused;
    lastWriteAt_ = clock_.now();
    const int count = equalizerLayout() ? equalizerLayout()->bandCount() : 0;
    auto asking = askInputEqualizer(session, 2, count);
    const std::optional<EqualizerReading> before = co_await std::move(asking);
    adoptInputEqualizer(before ? std::optional(before->gains) : std::nullopt, session);
    if (!before) co_return InputEqualizerWrite::failed;
    if (before->gains[size_t(band)] == tenths) co_return InputEqualizerWrite::alreadyThere;
    const QString command = codec_->setInputEqualizerGain(band, tenths);
    std::optional<EqualizerReading> last;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (!maySendInSession(session)) {
            adoptInputEqualizer(std::nullopt, session);
            co_return InputEqualizerWrite::failed;
        }
        auto sending = sendBandWrite(command);
        // The result is deliberately unused: with or without an acknowledgement, the reading below
        // decides whether the write took effect.
        co_await std::move(sending);
        auto reading = askInputEqualizer(session, 1, int(before->gains.size()));
        std::optional<EqualizerReading> back = co_await std::move(reading);
        if (!back) {
            adoptInputEqualizer(std::nullopt, session);
            co_return InputEqualizerWrite::failed;
        }
        // An unchanged reading may simply have come too early, so it is repeated after 100 ms
        // before the attempt counts as without effect. If the second read fails, the first one
        // stands.
        if (sameReading(*back, *before)) {
            co_await clock_.sleep(Millis(100));
            auto again = askInputEqualizer(session, 1, int(before->gains.size()));
            const std::optional<EqualizerReading> second = co_await std::move(again);
            if (second) back = second;
        }
        // Changes outside the equalizer are tested before the gains, so that even a correctly set
        // band is not reported as confirmed when something else moved with it.
        if (back->outside != before->outside) {
            // The target is the old table with the one wanted value, so the requested change
            // itself does not appear in the finding.
            std::vector<int> target = before->gains;
            target[size_t(band)] = tenths;
            co_return stopWritingTable(target, *before, *back, band, command, session);
        }
        if (back->gains != before->gains) {
            auto judging = judgeChange(*back, band, tenths, *before, session, command);
            const InputEqualizerWrite judged = co_await std::move(judging);
            co_return judged;
        }
        last = back;
        if (attempt < 3) co_await clock_.sleep(Millis(250));
    }
    // notConfirmed_ must not receive an entry from an ended session. The cached gains show what
    // was read, while notConfirmed_ keeps the value that was wanted.
    if (session != inputEqualizerSession_) co_return InputEqualizerWrite::failed;
    adoptInputEqualizer(last ? std::optional(last->gains) : std::nullopt, session);
    notConfirmed_[band] = tenths;
    safeNotify();
    co_return InputEqualizerWrite::notConfirmed;
}

// Decides what a changed table means when the outside sections are unchanged. With gains 0, 0, 0
// and band 1 set to 30, only 0, 30, 0 is confirmed. A result of 0, 0, 30 has one moved band, so
// giving it back is tried; 0, 30, 30 has two, so it is recorded without a further write.
QCoro::Task<InputEqualizerWrite> DeviceControlController::judgeChange(EqualizerReading back, int band, int tenths,
                                                                      EqualizerReading before, int session,
                                                                      QString command) {
    if (session != inputEqualizerSession_) co_return InputEqualizerWrite::failed;
    std::vector<int> expected = before.gains;
    expected[size_t(band)] = tenths;
    if (back.gains == expected) {
        adoptInputEqualizer(back.gains, session);
        notConfirmed_.erase(band);
        qInfo().noquote() << QStringLiteral("device_input_equalizer_write_confirmed: ") + command +
                                 QStringLiteral(" changed band ") + QString::number(band) + QStringLiteral(" and no other");
        co_return InputEqualizerWrite::confirmed;
    }
    std::vector<int> changed;
    for (size_t i = 0; i < back.gains.size() && i < before.gains.size(); ++i)
        if (back.gains[i] != before.gains[i]) changed.push_back(int(i));
    InputEqualizerFinding finding;
    finding.command = command;
    finding.band = band;
    for (int moved : changed)
        finding.changes[moved] = InputEqualizerFinding::Change{back.gains[size_t(moved)], before.gains[size_t(moved)]};
    std::optional<std::vector<int>> adopt = back.gains;
    // With exactly one band moved, the same band number is sent again with the old value of the
    // band that really moved. If the command for band 1 moved band 2 from 5 to 30, band 1 is now
    // sent with 5.
    if (changed.size() == 1) {
        const int moved = changed.front();
        auto giving = giveBackOneBand(band, back.gains, before, before.gains[size_t(moved)], session);
        const std::optional<EqualizerReading> after = co_await std::move(giving);
        // Given back means the full earlier state is there again, outside sections included.
        finding.givenBack = after && sameReading(*after, before);
        if (after) finding.changedOutside = sectionsThatChanged(before.outside, after->outside);
        // Without a reading after the attempt the state is unknown, so nullopt is adopted and the
        // equalizer becomes unreadable.
        adopt = after ? std::optional(after->gains) : std::nullopt;
    }
    if (session != inputEqualizerSession_) co_return InputEqualizerWrite::failed;
    inputEqualizerFinding_ = finding;
    qInfo().noquote() << QStringLiteral("device_input_equalizer_finding: ") + finding.toString();
    adoptInputEqualizer(adopt, session);
    // The outside sections were equal on entry, so this list is filled only if the attempt to give
    // the band back changed one of them.
    co_return finding.changedOutside.isEmpty() ? InputEqualizerWrite::changedSomethingElse
                                               : InputEqualizerWrite::changedOutsideEqualizer;
}

// Repeats the command only while the reading still shows exactly the unwanted table. Any other
// reading is returned at once, whether it is the old state or something new, and the caller judges
// it. The result is nullopt if the last read failed or nothing could be sent at all.
QCoro::Task<std::optional<EqualizerReading>> DeviceControlController::giveBackOneBand(int band, std::vector<int> shown,
                                                                                      EqualizerReading before,
                                                                                      int previous, int session) {
    const QString command = codec_->setInputEqualizerGain(band, previous);
    std::optional<EqualizerReading> last;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (!maySendInSession(session)) co_return last;
        auto sending = sendBandWrite(command);
        co_await std::move(sending);
        auto reading = askInputEqualizer(session, 1, int(before.gains.size()));
        last = co_await std::move(reading);
        if (!last || last->gains != shown || last->outside != before.outside) co_return last;
        if (attempt < 3) co_await clock_.sleep(Millis(250));
    }
    co_return last;
}

// Ends a write whose reading does not fit: it sends nothing, stores and logs the finding, and
// adopts the gains as they were read so that the cache matches the device.
InputEqualizerWrite DeviceControlController::stopWritingTable(const std::vector<int>& target,
                                                              const EqualizerReading& before,
                                                              const EqualizerReading& back, int band,
                                                              const QString& command, int session) {
    if (session != inputEqualizerSession_) return InputEqualizerWrite::failed;
    InputEqualizerFinding finding;
    finding.command = command;
    finding.band = band;
    for (size_t i = 0; i < back.gains.size() && i < before.gains.size() && i < target.size(); ++i)
        if (back.gains[i] != target[i] && back.gains[i] != before.gains[i])
            finding.changes[int(i)] = InputEqualizerFinding::Change{back.gains[i], before.gains[i]};
    finding.changedOutside = sectionsThatChanged(before.outside, back.outside);
    inputEqualizerFinding_ = finding;
    qInfo().noquote() << QStringLiteral("device_input_equalizer_finding: ") + finding.toString();
    const auto contentOf = [](const std::vector<FullReadSection>& sections, const QString& name) {
        for (const auto& section : sections)
            if (section.name == name) return section.content;
        // A section can exist in only one of the two readings, so the log needs a text for the
        // missing side.
        return QStringLiteral("(absent)");
    };
    for (const QString& name : finding.changedOutside)
        qInfo().noquote() << QStringLiteral("device_input_equalizer_changed_outside: ") + name + QLatin1Char(' ') +
                                 contentOf(before.outside, name) + QStringLiteral(" -> ") + contentOf(back.outside, name);
    adoptInputEqualizer(back.gains, session);
    return finding.changedOutside.isEmpty() ? InputEqualizerWrite::changedSomethingElse
                                            : InputEqualizerWrite::changedOutsideEqualizer;
}

// Moves the table to target in up to three passes, sending only bands that differ and reading the
// whole table after each pass. Callers must adopt a reading first, because the starting gains come
// from the cache. If maySend is set, it is asked before each band.
QCoro::Task<InputEqualizerWrite> DeviceControlController::bringInputEqualizerTo(std::vector<int> target,
                                                                                EqualizerReading before, int session,
                                                                                MaySend maySend) {
    if (before.gains == target) co_return InputEqualizerWrite::alreadyThere;
    // In the middle of a pass a mix of old and new gains is normal. From 0, 0, 0 to 10, 20, 30,
    // the reading 10, 0, 0 is on track and 10, 0, 5 is not. A changed outside section or another
    // gain count is off track as well.
    const auto onTrack = [&](const EqualizerReading& read) {
        if (read.outside != before.outside || read.gains.size() != target.size()) return false;
        for (size_t i = 0; i < target.size(); ++i)
            if (read.gains[i] != target[i] && read.gains[i] != before.gains[i]) return false;
        return true;
    };
    const auto loseTrack = [&] {
        adoptInputEqualizer(std::nullopt, session);
        return InputEqualizerWrite::failed;
    };
    // The cached gains are used only if their count fits, since they are indexed by the target's
    // bands below.
    std::vector<int> current = inputEqualizerGains_ && inputEqualizerGains_->size() == target.size()
                                   ? *inputEqualizerGains_
                                   : before.gains;
    const int count = int(before.gains.size());
    for (int attempt = 1; attempt <= 3; ++attempt) {
        int lastBand = 0;
        QString lastCommand;
        for (size_t band = 0; band < target.size(); ++band) {
            if (current[band] == target[band]) continue;
            if (!maySendInSession(session) || !codec_) co_return loseTrack();
            if (maySend) {
                AsyncSlot<bool> answer = slotOf(maySend());
                co_await answer.settled();
                // A refusal or an error from maySend stops further sending, but bands already sent
                // are not taken back here.
                if (answer.error() || !answer.result()) co_return InputEqualizerWrite::notConfirmed;
            }
            lastBand = int(band);
            lastCommand = codec_->setInputEqualizerGain(lastBand, target[band]);
            // Kept in a member because giveTableBack may have to name the last command after this
            // coroutine has returned.
            lastInputEqualizerWrite_ = std::make_pair(lastBand, lastCommand);
            auto sending = sendBandWrite(lastCommand);
            const bool sent = co_await std::move(sending);
            // An unacknowledged write is examined before the next band is sent, so an unexpected
            // effect does not spread over the table. If the reading is on track the pass goes on,
            // and the comparison after the pass shows whether the band has to be sent again.
            if (!sent) {
                auto reading = askInputEqualizer(session, 1, count);
                const std::optional<EqualizerReading> read = co_await std::move(reading);
                if (!read) co_return loseTrack();
                if (!onTrack(*read)) co_return stopWritingTable(target, before, *read, lastBand, lastCommand, session);
            }
        }
        auto reading = askInputEqualizer(session, 1, count);
        std::optional<EqualizerReading> back = co_await std::move(reading);
        if (!back) co_return loseTrack();
        if (!onTrack(*back)) co_return stopWritingTable(target, before, *back, lastBand, lastCommand, session);
        // Bands still missing get 100 ms and a second reading. That one must be tested for being
        // on track again, since it replaces the first.
        if (back->gains != target) {
            co_await clock_.sleep(Millis(100));
            auto again = askInputEqualizer(session, 1, count);
            const std::optional<EqualizerReading> second = co_await std::move(again);
            if (second) back = second;
            if (!onTrack(*back)) co_return stopWritingTable(target, before, *back, lastBand, lastCommand, session);
        }
        adoptInputEqualizer(back->gains, session);
        if (session != inputEqualizerSession_) co_return InputEqualizerWrite::failed;
        if (back->gains == target) {
            notConfirmed_.clear();
            co_return InputEqualizerWrite::confirmed;
        }
        // The next pass starts from what was read: with 10, 0, 30 against 10, 20, 30, only band 1
        // is sent again.
        current = back->gains;
        if (attempt < 3) co_await clock_.sleep(Millis(250));
    }
    co_return InputEqualizerWrite::notConfirmed;
}

// Applies a whole table or tries to return to the earlier one. If the target cannot be confirmed,
// giveTableBack takes over and its result is reported; the other outcomes are translated directly
// and cause no further writes.
QCoro::Task<InputEqualizerApply> DeviceControlController::applyInputEqualizer(std::vector<int> table) {
    if (!equalizerLayout() || !isInputEqualizerWritable() || table.size() != inputEqualizerGains_->size())
        co_return InputEqualizerApply::refused;
    for (int value : table)
        if (value < -120 || value > 120) co_return InputEqualizerApply::refused;
    auto self = shared_from_this();
    const int session = inputEqualizerSession_;
    std::function<QCoro::Task<InputEqualizerApply>(AsyncFlow)> body =
        [self, table, session](AsyncFlow) -> QCoro::Task<InputEqualizerApply> {
        if (session != self->inputEqualizerSession_ || !self->codec_ || !self->isInputEqualizerWritable())
            co_return InputEqualizerApply::refused;
        self->lastWriteAt_ = self->clock_.now();
        auto asking = self->askInputEqualizer(session, 2, std::nullopt);
        const std::optional<EqualizerReading> before = co_await std::move(asking);
        self->adoptInputEqualizer(before ? std::optional(before->gains) : std::nullopt, session);
        if (!before) co_return InputEqualizerApply::failed;
        // The earlier size check used the cached gains; the device may now report another number
        // of bands, and the table would no longer fit.
        if (before->gains.size() != table.size()) co_return InputEqualizerApply::refused;
        auto bringing = self->bringInputEqualizerTo(table, *before, session, {});
        const InputEqualizerWrite result = co_await std::move(bringing);
        switch (result) {
            case InputEqualizerWrite::confirmed: co_return InputEqualizerApply::applied;
            case InputEqualizerWrite::alreadyThere: co_return InputEqualizerApply::alreadyThere;
            case InputEqualizerWrite::changedSomethingElse: co_return InputEqualizerApply::changedSomethingElse;
            case InputEqualizerWrite::changedOutsideEqualizer: co_return InputEqualizerApply::changedOutsideEqualizer;
            case InputEqualizerWrite::failed: co_return InputEqualizerApply::failed;
            case InputEqualizerWrite::refused:
            case InputEqualizerWrite::superseded: co_return InputEqualizerApply::refused;
            // Leaves the switch so that the partly written table is given back below.
            case InputEqualizerWrite::notConfirmed: break;
        }
        auto givingBack = self->giveTableBack(table, *before, session);
        const InputEqualizerApply given = co_await std::move(givingBack);
        co_return given;
    };
    auto running = inputEqualizerLock_.run<InputEqualizerApply>(body, QStringLiteral("apply"));
    const InputEqualizerApply applied = co_await std::move(running);
    co_return applied;
}

// Reads what the unfinished write left behind and brings it back to before.gains. This goes ahead
// only if each gain has its old or its wanted value. With old gains 0, 0, table 10, 20 and reading
// 10, 0, only band 0 is sent again. If nothing had changed, the inner call returns alreadyThere,
// which also counts as restored.
QCoro::Task<InputEqualizerApply> DeviceControlController::giveTableBack(std::vector<int> table,
                                                                        EqualizerReading before, int session) {
    auto reading = askInputEqualizer(session, 1, int(before.gains.size()));
    const std::optional<EqualizerReading> back = co_await std::move(reading);
    if (!back) {
        adoptInputEqualizer(std::nullopt, session);
        co_return InputEqualizerApply::failed;
    }
    bool onTrack = back->outside == before.outside && back->gains.size() == table.size();
    for (size_t i = 0; onTrack && i < table.size(); ++i)
        onTrack = back->gains[i] == table[i] || back->gains[i] == before.gains[i];
    if (!onTrack) {
        const auto [band, command] = lastInputEqualizerWrite_.value_or(std::make_pair(0, QString()));
        switch (stopWritingTable(table, before, *back, band, command, session)) {
            case InputEqualizerWrite::changedOutsideEqualizer: co_return InputEqualizerApply::changedOutsideEqualizer;
            case InputEqualizerWrite::changedSomethingElse: co_return InputEqualizerApply::changedSomethingElse;
            // Reached when the session changed and stopWritingTable returned failed without
            // recording a finding.
            default: co_return InputEqualizerApply::failed;
        }
    }
    // Adopted before the call below, which takes its starting gains from the cache.
    adoptInputEqualizer(back->gains, session);
    if (session != inputEqualizerSession_) co_return InputEqualizerApply::failed;
    // The gains just read serve as the earlier state here, so a mix of them and the restored
    // values counts as on track.
    auto bringing = bringInputEqualizerTo(before.gains, EqualizerReading{back->gains, before.outside}, session, {});
    const InputEqualizerWrite brought = co_await std::move(bringing);
    switch (brought) {
        case InputEqualizerWrite::confirmed:
        case InputEqualizerWrite::alreadyThere: co_return InputEqualizerApply::restored;
        case InputEqualizerWrite::notConfirmed: co_return InputEqualizerApply::notRestored;
        case InputEqualizerWrite::changedSomethingElse: co_return InputEqualizerApply::changedSomethingElse;
        case InputEqualizerWrite::changedOutsideEqualizer: co_return InputEqualizerApply::changedOutsideEqualizer;
        default: co_return InputEqualizerApply::failed;
    }
}

// Sets all bands to zero under the lock and keeps the two zeroing flags up to date for listeners.
// A result of notConfirmed is remembered in inputEqualizerZeroNotConfirmed_ until a new zeroing
// starts or a full read succeeds.
QCoro::Task<InputEqualizerWrite> DeviceControlController::zeroInputEqualizer(MaySend maySend) {
    if (!isInputEqualizerWritable()) co_return InputEqualizerWrite::refused;
    auto self = shared_from_this();
    const int session = inputEqualizerSession_;
    std::function<QCoro::Task<InputEqualizerWrite>(AsyncFlow)> body =
        [self, session, maySend](AsyncFlow) -> QCoro::Task<InputEqualizerWrite> {
        if (session != self->inputEqualizerSession_) co_return InputEqualizerWrite::refused;
        self->isZeroingInputEqualizer_ = true;
        self->inputEqualizerZeroNotConfirmed_ = false;
        self->safeNotify();
        // An error is held in the slot so that the zeroing flag is reset in that case too.
        AsyncSlot<InputEqualizerWrite> ran = slotOf(self->runZeroInputEqualizer(session, maySend));
        co_await ran.settled();
        // In a new session these flags may already describe something else, so they are left
        // alone.
        if (session == self->inputEqualizerSession_) {
            self->inputEqualizerZeroNotConfirmed_ = !ran.error() && ran.result() == InputEqualizerWrite::notConfirmed;
            self->isZeroingInputEqualizer_ = false;
        }
        self->safeNotify();
        co_return ran.result();
    };
    auto running = inputEqualizerLock_.run<InputEqualizerWrite>(body, QStringLiteral("zero"));
    const InputEqualizerWrite result = co_await std::move(running);
    co_return result;
}

// Takes the number of bands from a fresh reading, so the zero table has the length the device
// reports. Unlike applying a table, an unconfirmed zeroing is not given back: the bands that
// reached zero stay there.
QCoro::Task<InputEqualizerWrite> DeviceControlController::runZeroInputEqualizer(int session, MaySend maySend) {
    if (!codec_ || !isInputEqualizerWritable()) co_return InputEqualizerWrite::refused;
    lastWriteAt_ = clock_.now();
    auto asking = askInputEqualizer(session, 2, std::nullopt);
    const std::optional<EqualizerReading> before = co_await std::move(asking);
    adoptInputEqualizer(before ? std::optional(before->gains) : std::nullopt, session);
    if (!before) co_return InputEqualizerWrite::failed;
    auto bringing = bringInputEqualizerTo(std::vector<int>(before->gains.size(), 0), *before, session, maySend);
    const InputEqualizerWrite result = co_await std::move(bringing);
    co_return result;
}

}  // namespace quorvalen
