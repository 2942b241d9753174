/*
 * Plays an audio processor at the far end of a connection: text commands enter through write(),
 * change or read a held state, and the replies leave as notified() signals after a delay on the
 * scheduler. A recognised write is tried on a copy of the state, which replaces the real one only
 * if the write is to land. Commands, setState and changeState also feed a level watch that
 * remembers the highest output level of each channel. While the connection is down, writes are
 * refused and no bytes are delivered.
 */
#include "support/simulated_processor/simulated_processor.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace quorvalen::testing {

namespace {

// The pattern keeps out signs and spaces that toInt would accept, such as "+5" or " 5". The ok
// flag catches numbers too large for an int.
std::optional<int> wholeNumber(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\A-?\\d+\\z"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Just the exact digits count; "01" or "true" is refused.
std::optional<bool> flag(const QString& text) {
    if (text == QLatin1String("1")) return true;
    if (text == QLatin1String("0")) return false;
    return std::nullopt;
}

QString bracketed(const QString& header, const QString& body) {
    return QLatin1Char('[') + header + QStringLiteral("][") + body + QLatin1Char(']');
}

// Makes a list longer or shorter than it should be: +2 appends two zeros, -2 drops the last two
// values and stops early at an empty list.
void resizeBy(QStringList& values, int delta) {
    if (delta > 0)
        for (int i = 0; i < delta; ++i) values << QStringLiteral("0");
    else
        for (int i = 0; i < -delta && !values.isEmpty(); ++i) values.removeLast();
}

// Applies one write to the state; false when the processor does not know the command.
bool applyWrite(const QStringList& f, SimulatedProcessorState& s) {
    const ProcessorProfile& p = *s.profile;
    // Null for text that is not a number and for a channel outside the profile. This covers "-1"
    // too, so the master gain has to be handled before this is called.
    const auto channelOf = [&](const QString& text) -> SimulatedChannel* {
        const auto ch = wholeNumber(text);
        if (!ch || *ch < 0 || *ch >= p.channels) return nullptr;
        return &s.channels[static_cast<size_t>(*ch)];
    };
    // value(0) gives an empty string for an empty list, where indexing would be out of bounds.
    const QString& code = f.value(0);
    if (code == QLatin1String("100") && f.size() == 3) {
        const auto value = wholeNumber(f[2]);
        if (!value) return false;
        if (f[1] == QLatin1String("-1")) {
            // A value out of range is limited, not refused. With a maximum of 6 dB the limit is 60
            // tenths, so 75 is stored as 60 and still acknowledged.
            s.masterTenths = std::clamp(*value, static_cast<int>(std::lround(p.masterMinDb * 10)),
                                        static_cast<int>(std::lround(p.masterMaxDb * 10)));
            return true;
        }
        SimulatedChannel* c = channelOf(f[1]);
        if (!c) return false;
        c->gainTenths = std::clamp(*value, static_cast<int>(std::lround(p.gainMinDb * 10)),
                                   static_cast<int>(std::lround(p.gainMaxDb * 10)));
        return true;
    }
    if (code == QLatin1String("7") && f.size() == 3) {
        SimulatedChannel* c = channelOf(f[1]);
        const auto value = wholeNumber(f[2]);
        if (!c || !value) return false;
        c->delaySamples = std::clamp(*value, 0, p.maxDelaySamples);
        return true;
    }
    if ((code == QLatin1String("6") || code == QLatin1String("999")) && f.size() == 3) {
        SimulatedChannel* c = channelOf(f[1]);
        const auto value = flag(f[2]);
        if (!c || !value) return false;
        (code == QLatin1String("6") ? c->inverted : c->muted) = *value;
        return true;
    }
    if (code == QLatin1String("2") && f.size() == 4) {
        SimulatedChannel* c = channelOf(f[1]);
        const auto part = wholeNumber(f[2]);
        if (!c || !part) return false;
        // Parts 0 and 2 set the high-pass and low-pass frequency, parts 1 and 3 their slopes.
        if (*part == 0 || *part == 2) {
            const auto hz = wholeNumber(f[3]);
            if (!hz) return false;
            (*part == 0 ? c->hpfHz : c->lpfHz) = std::clamp(*hz, 0, 20000);
            return true;
        }
        if (*part == 1 || *part == 3) {
            // A slope has no nearest value to fall back on, so it must match one of the profile's
            // wire texts exactly.
            const bool known = std::any_of(p.slopes.begin(), p.slopes.end(),
                                           [&](const Slope& slope) { return slope.wire() == f[3]; });
            if (!known) return false;
            (*part == 1 ? c->hpfSlope : c->lpfSlope) = f[3];
            return true;
        }
        return false;
    }
    if (code == QLatin1String("202") && f.size() == 4) {
        static const QRegularExpression band(QStringLiteral("\\AF(\\d+)\\z"));
        // Gains need exactly three digits after an optional minus: "-005" is read as -5, while
        // "-5" is refused.
        static const QRegularExpression gain(QStringLiteral("\\A-?\\d{3}\\z"));
        const QRegularExpressionMatch b = band.match(f[2]);
        if (s.equalizer.empty() || f[1] != QLatin1String("-1") || !b.hasMatch() || !gain.match(f[3]).hasMatch())
            return false;
        const int index = b.captured(1).toInt();
        if (index >= static_cast<int>(s.equalizer.size())) return false;
        // Bands count from F0. The gain is in tenths of a decibel, so the limits are -12 and +12
        // dB.
        s.equalizer[static_cast<size_t>(index)] = std::clamp(f[3].toInt(), -120, 120);
        return true;
    }
    if (code == QLatin1String("CCHRST") && f.size() == 2) {
        static const QRegularExpression digits(QStringLiteral("\\A[01]+\\z"));
        // One digit per channel is required, which also keeps the loop below within the text.
        if (f[1].size() != p.channels || !digits.match(f[1]).hasMatch()) return false;
        for (int i = 0; i < p.channels; ++i) {
            // A 0 leaves its channel alone: with four channels "0100" resets the filters of
            // channel 1 and no other.
            if (f[1].at(i) != QLatin1Char('1')) continue;
            SimulatedChannel& c = s.channels[static_cast<size_t>(i)];
            c.hpfHz = 20;
            c.hpfSlope = QStringLiteral("OFF");
            c.lpfHz = 20000;
            c.lpfSlope = QStringLiteral("OFF");
        }
        return true;
    }
    if (code == QLatin1String("SRC") && f.size() == 2) {
        const auto source = wholeNumber(f[1]);
        if (!p.hasInputSource || !source || *source < 0 || *source > 3) return false;
        s.inputSourceCode = *source;
        return true;
    }
    if (code == QLatin1String("3") && f.size() == 3) {
        const auto ch = wholeNumber(f[1]);
        const auto wire = wholeNumber(f[2]);
        if (!p.hasRouting() || !ch || *ch < 0 || *ch >= p.channels || !wire || !p.routingChoiceOf(*wire)) return false;
        // The value goes into the row of the input source selected at this moment, so the same
        // command after a source change alters another row.
        s.routing[static_cast<size_t>(s.inputSourceCode)][static_cast<size_t>(*ch)] = *wire;
        return true;
    }
    return false;
}

}  // namespace

SimulatedProcessor::SimulatedProcessor(Scheduler& scheduler, const ProcessorProfile& profile)
    : scheduler_(scheduler), state_(SimulatedProcessorState::sample(profile)) {
    deviceInfo_ = {QStringLiteral("NIMBRA ") + profile.nameToken.toUpper() + QStringLiteral(" 01"),
                   profile.modelName, QStringLiteral("TV-0001"), QStringLiteral("2.4.1")};
    // Reads the starting levels from the state, which must be filled by then.
    startLevelWatch();
}

SimulatedProcessor::~SimulatedProcessor() {
    // The timer callbacks hold a pointer to this object and must not run after it is gone.
    for (TimerHandle& handle : pending_) handle.cancel();
}

// False means that there is no connection. An unknown command still returns true and is simply
// left without a reply.
bool SimulatedProcessor::write(const QByteArray& command) {
    if (!connected_) return false;
    const QString text = QString::fromLatin1(command);
    commands_ << text;
    commandTimes_.push_back(scheduler_.now());
    // With a count of 1 the very next command cuts the connection. That command is already in the
    // log but is not carried out, and the caller still sees a successful write.
    if (dropAfter_ && --*dropAfter_ <= 0) {
        dropAfter_.reset();
        dropConnection();
        return true;
    }
    // The state changes at once; the latency below holds back just the reply. Switching answers
    // off therefore does not stop a write from landing.
    const Reply reply = handle(text);
    if (!answering_ || reply.lines.isEmpty()) return true;
    // The one-time latency is used up by the next command that gets a reply, not by one that stays
    // unanswered.
    const Millis latency = nextReplyLatency_.value_or(replyLatency_);
    nextReplyLatency_.reset();
    if (reply.fullRead) {
        // Frames are spaced out: a latency of 50 and an interval of 10 send them at 50, 60 and 70.
        // They already carry their length prefix, so they are not wrapped again.
        for (qsizetype i = 0; i < reply.lines.size(); ++i)
            sendLater(lineBytes(reply.lines[i], false), latency + frameInterval_ * i);
        return true;
    }
    for (const QString& line : reply.lines) {
        sendLater(lineBytes(line, wrapReplies_), latency);
        if (duplicateReplies_) sendLater(lineBytes(line, wrapReplies_), latency);
    }
    return true;
}

SimulatedProcessor::Reply SimulatedProcessor::handle(const QString& command) {
    if (command.endsWith(QLatin1Char(';'))) return handleRead(command);
    static const QRegularExpression whole(QStringLiteral("\\A(?:\\[[^\\]]*\\])+\\z"));
    static const QRegularExpression field(QStringLiteral("\\[([^\\]]*)\\]"));
    // The command must consist of bracketed fields from start to end: "[100][0][-30]" gives "100",
    // "0" and "-30", while stray text between or after the brackets leaves it unanswered.
    if (!whole.match(command).hasMatch()) return {};
    QStringList fields;
    for (const QRegularExpressionMatch& m : field.globalMatch(command)) fields << m.captured(1);
    // Works on a copy, so that a write which is acknowledged but does not land leaves the real
    // state as it was.
    SimulatedProcessorState next = state_;
    if (!applyWrite(fields, next)) return {};
    // A landing rule, when set, decides for each command and overrides the general switch. The OK
    // below is sent either way.
    const bool lands = landingRule_ ? landingRule_(command) : writesLand_;
    if (lands) {
        state_ = std::move(next);
        if (commandHook_) commandHook_(command, state_);
        levelsChanged();
    }
    return {{QStringLiteral("OK")}, false};
}

QStringList SimulatedProcessor::channelValues(const std::function<QString(const SimulatedChannel&)>& value) const {
    QStringList values;
    for (const SimulatedChannel& c : state_.channels) values << value(c);
    // A delta other than zero gives the block the wrong number of values on purpose.
    resizeBy(values, blockValueDelta_);
    return values;
}

QString SimulatedProcessor::channelBlock(const QString& header,
                                         const std::function<QString(const SimulatedChannel&)>& value) const {
    return bracketed(header, channelValues(value).join(QLatin1Char('!')));
}

namespace {

// One row serves both kinds of read: the request and header for a single block, the section name
// for the full read.
struct BlockField {
    const char* request;
    const char* header;
    const char* section;
    QString (*value)(const SimulatedChannel&);
};

const std::vector<BlockField>& blockFields() {
    static const std::vector<BlockField> fields{
        {"K;", "999", "K", [](const SimulatedChannel& c) { return QString::number(c.muted ? 1 : 0); }},
        {"E;", "100", "E", [](const SimulatedChannel& c) { return QString::number(c.gainTenths); }},
        {"N;", "21", "N", [](const SimulatedChannel& c) { return QString::number(c.hpfHz); }},
        {"O;", "22", "O", [](const SimulatedChannel& c) { return c.hpfSlope; }},
        {"Q;", "23", "Q", [](const SimulatedChannel& c) { return QString::number(c.lpfHz); }},
        {"R;", "24", "R", [](const SimulatedChannel& c) { return c.lpfSlope; }},
        {"F;", "7", "F", [](const SimulatedChannel& c) { return QString::number(c.delaySamples); }},
        {"J;", "6", "J", [](const SimulatedChannel& c) { return QString::number(c.inverted ? 1 : 0); }},
    };
    return fields;
}

}  // namespace

// A request for something the profile lacks falls through to the empty reply, which write() turns
// into silence.
SimulatedProcessor::Reply SimulatedProcessor::handleRead(const QString& request) const {
    for (const BlockField& f : blockFields())
        if (request == QLatin1String(f.request))
            return {{channelBlock(QString::fromLatin1(f.header), f.value)}, false};
    if (request == QLatin1String("X;"))
        return {{bracketed(QStringLiteral("100"), QString::number(state_.masterTenths))}, false};
    if (request == QLatin1String("S;") && profile().hasInputSource)
        return {{bracketed(QStringLiteral("SRC"), QString::number(state_.inputSourceCode))}, false};
    if (request == QLatin1String("L;") && profile().hasRouting()) return {{routingReply()}, false};
    if (request == QLatin1String("a;")) return {fullReadFrames(), true};
    return {};
}

// One bracket per input source follows the header: two sources with two channels each give
// "[3][0!1][2!3]".
QString SimulatedProcessor::routingReply() const {
    QString reply = QStringLiteral("[3]");
    for (const std::vector<int>& wires : state_.routing) {
        QStringList values;
        for (int wire : wires) values << QString::number(wire);
        reply += QLatin1Char('[') + values.join(QLatin1Char('!')) + QLatin1Char(']');
    }
    return reply;
}

QString SimulatedProcessor::fullReadPayload() const {
    QString payload = fullReadOpenMark_ ? QStringLiteral("$#") : QString();
    if (!state_.equalizer.empty()) {
        QStringList gains;
        for (int gain : state_.equalizer) gains << QString::number(gain);
        resizeBy(gains, equalizerValueDelta_);
        // Unlike the other sections, this list ends with a separator: gains 0 and 10 become
        // "A[0!10!]".
        payload += QStringLiteral("A[") + gains.join(QLatin1Char('!')) + QStringLiteral("!]");
    }
    // This order sets the layout of the payload and differs from the table's. Every name here
    // needs a row in the table, because the search result is used unchecked.
    for (const char* name : {"E", "J", "F", "K", "N", "O", "Q", "R"}) {
        const auto f = std::find_if(blockFields().begin(), blockFields().end(),
                                    [&](const BlockField& b) { return qstrcmp(b.section, name) == 0; });
        payload += QLatin1String(name) + QLatin1Char('[') + channelValues(f->value).join(QLatin1Char('!')) +
                   QLatin1Char(']');
    }
    payload += QStringLiteral("X[") + QString::number(state_.masterTenths) + QLatin1Char(']');
    if (profile().hasInputSource) payload += QStringLiteral("S[") + QString::number(state_.inputSourceCode) + QLatin1Char(']');
    if (profile().hasRouting()) {
        for (size_t code = 0; code < state_.routing.size(); ++code) {
            QStringList values;
            for (int wire : state_.routing[code]) values << QString::number(wire);
            payload += QStringLiteral("L%1[").arg(code) + values.join(QLatin1Char('!')) + QLatin1Char(']');
        }
    }
    if (fullReadEndMark_) payload += QStringLiteral("#$");
    return payload;
}

QStringList SimulatedProcessor::fullReadFrames() const {
    const QString payload = fullReadPayload();
    QStringList frames;
    // A payload of 250 characters in chunks of 100 gives frames of 100, 100 and 50. The chunk size
    // must be above zero for the loop to advance.
    for (qsizetype at = 0; at < payload.size(); at += fullReadChunkChars_) {
        const QString chunk = payload.mid(at, fullReadChunkChars_);
        frames << QStringLiteral("AT+LESEND=%1,").arg(chunk.size()) + chunk;
    }
    return frames;
}

QByteArray SimulatedProcessor::lineBytes(const QString& line, bool wrap) const {
    QByteArray bytes(leadingNuls_, '\0');
    // The length counts the line alone, without leading NULs or line end: "OK" becomes
    // "AT+LESEND=2,OK".
    if (wrap) bytes += QStringLiteral("AT+LESEND=%1,").arg(line.size()).toLatin1();
    bytes += line.toLatin1();
    bytes += "\r\n";
    return bytes;
}

void SimulatedProcessor::sendLater(const QByteArray& bytes, Millis at) {
    // Handles of timers that have fired are dropped here, so the list does not grow with every
    // reply.
    std::erase_if(pending_, [](const TimerHandle& h) { return !h.active(); });
    // Cuts the bytes as notifications would arrive: 45 bytes in pieces of 20 give 20, 20 and 5.
    // All are due at the same time, so the scheduler has to run them in the order they were added.
    for (qsizetype offset = 0; offset < bytes.size(); offset += notifyChunkBytes_) {
        const QByteArray piece = bytes.mid(offset, notifyChunkBytes_);
        pending_.push_back(scheduler_.singleShot(at, [this, piece] {
            if (connected_) emit notified(piece);
        }));
    }
}

void SimulatedProcessor::injectLine(const QString& text, Millis delay) { sendLater(lineBytes(text, wrapReplies_), delay); }

// Sends the bytes as one piece, with no line end, prefix or cutting, for input that sendLater
// could not produce.
void SimulatedProcessor::injectBytes(const QByteArray& bytes, Millis delay) {
    pending_.push_back(scheduler_.singleShot(delay, [this, bytes] {
        if (connected_) emit notified(bytes);
    }));
}

void SimulatedProcessor::reconnect() {
    if (connected_) return;
    connected_ = true;
    emit connectionChanged(true);
}

void SimulatedProcessor::dropConnection() {
    if (!connected_) return;
    connected_ = false;
    // Replies under way are lost with the connection. They are cancelled before the signal, so a
    // listener that reconnects at once does not receive them.
    for (TimerHandle& handle : pending_) handle.cancel();
    pending_.clear();
    emit connectionChanged(false);
}

void SimulatedProcessor::setState(SimulatedProcessorState state) {
    // Has to be compared before the move. With another number of channels the old levels no longer
    // correspond, so the watch starts afresh; otherwise it goes on and the new state can count as
    // a rise.
    const bool sameShape = state.channels.size() == state_.channels.size();
    state_ = std::move(state);
    if (sameShape)
        levelsChanged();
    else
        startLevelWatch();
}

void SimulatedProcessor::changeState(const std::function<void(SimulatedProcessorState&)>& change) {
    change(state_);
    levelsChanged();
}

// Adds the highest equalizer band to the master and channel gain, all in tenths: -100, -30 and +20
// give -11 dB. A muted channel is at minus infinity, so unmuting it counts as a rise.
double SimulatedProcessor::outputLevelDb(int channel) const {
    const SimulatedChannel& c = state_.channels.at(static_cast<size_t>(channel));
    if (c.muted) return -std::numeric_limits<double>::infinity();
    const int eqPeak = state_.equalizer.empty() ? 0 : *std::max_element(state_.equalizer.begin(), state_.equalizer.end());
    return (state_.masterTenths + c.gainTenths + eqPeak) / 10.0;
}

void SimulatedProcessor::startLevelWatch() {
    startLevels_.clear();
    for (size_t i = 0; i < state_.channels.size(); ++i) startLevels_.push_back(outputLevelDb(static_cast<int>(i)));
    peakLevels_ = startLevels_;
}

// Peaks go up and never down here, so a short rise stays visible after the level has been lowered
// again.
void SimulatedProcessor::levelsChanged() {
    for (size_t i = 0; i < peakLevels_.size() && i < state_.channels.size(); ++i)
        peakLevels_[i] = std::max(peakLevels_[i], outputLevelDb(static_cast<int>(i)));
}

bool SimulatedProcessor::levelRoseSinceWatch(int channel) const {
    // The small margin absorbs rounding, far below the 0.1 dB step of the levels. A channel muted
    // all along compares minus infinity with itself and has not risen.
    return peakLevelSinceWatchDb(channel) > levelAtWatchStartDb(channel) + 1e-9;
}

bool SimulatedProcessor::anyLevelRoseSinceWatch() const {
    for (size_t i = 0; i < peakLevels_.size(); ++i)
        if (levelRoseSinceWatch(static_cast<int>(i))) return true;
    return false;
}

}  // namespace quorvalen::testing
