/*
 * Translates processor settings into bracketed text commands and the replies back into values.
 * Each setter brings its value to a wire integer, label or code and wraps every part with field();
 * most replies go through parseBlock before their values are read. Reading has two levels of
 * strictness: blockFault and the single decoders reject a malformed reply, while decodeSnapshot
 * fills gaps with defaults and never reports them. Channel count and limits come from the profile,
 * and the codec keeps nothing between calls, so its methods can be called in any order.
 */
#include "screens/device_control/codec/protocol_codec.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "screens/device_control/codec/reply_text.h"
#include "screens/device_control/models/protocol_errors.h"

namespace quorvalen {

const QString ProtocolCodec::kFullRead = QStringLiteral("a;");

namespace {

// A value that is not a number has no wire form: the caller's programming error.
double checked(double value, const char* name) {
    // NaN has to be stopped before the clamps: its comparisons are all false, so std::clamp would
    // let it through and llround has no meaningful result for it. Infinity passes here and is cut
    // to a limit by the callers' clamps.
    if (std::isnan(value)) throw RangeError(QString::fromLatin1(name), QStringLiteral("not a number"));
    return value;
}

// Halves round away from zero: -6.25 dB gives -62.5 and so -63 tenths.
long long roundedTenths(double db) { return std::llround(db * 10.0); }

QString field(const QString& text) { return QLatin1Char('[') + text + QLatin1Char(']'); }
QString field(long long value) { return field(QString::number(value)); }

// Reads and the header their reply must carry. "E;" and "X;" share the header 100, so the header
// alone cannot tell channel gains from the master; isReplyInStep also looks at the number of
// values.
const std::map<QString, QString>& headersByRequest() {
    static const std::map<QString, QString> table{
        {QStringLiteral("K;"), QStringLiteral("999")}, {QStringLiteral("E;"), QStringLiteral("100")},
        {QStringLiteral("N;"), QStringLiteral("21")},  {QStringLiteral("O;"), QStringLiteral("22")},
        {QStringLiteral("Q;"), QStringLiteral("23")},  {QStringLiteral("R;"), QStringLiteral("24")},
        {QStringLiteral("F;"), QStringLiteral("7")},   {QStringLiteral("J;"), QStringLiteral("6")},
        {QStringLiteral("X;"), QStringLiteral("100")}, {QStringLiteral("S;"), QStringLiteral("SRC")},
        {QStringLiteral("L;"), QStringLiteral("3")},
    };
    return table;
}

QString inQuotes(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

// Gain goes out in tenths of a decibel: channel 2 at -6.25 dB becomes "[100][2][-63]" if the
// profile's limits allow it. The channel is written unchecked and must be a real index, because -1
// in that place addresses the master.
QString ProtocolCodec::setGain(int channel, double db) const {
    return field(QStringLiteral("100")) + field(channel) +
           field(gainTenths(db));
}

QString ProtocolCodec::setDelay(int channel, double ms) const {
    return field(QStringLiteral("7")) + field(channel) + field(delayMsToInternal(ms));
}

QString ProtocolCodec::setPolarity(int channel, bool inverted) const {
    return field(QStringLiteral("6")) + field(channel) + field(inverted ? 1 : 0);
}

QString ProtocolCodec::setMute(int channel, bool muted) const {
    return field(QStringLiteral("999")) + field(channel) + field(muted ? 1 : 0);
}

// The four crossover setters share the header 2, and the third field selects the setting: 0
// high-pass frequency, 1 high-pass slope, 2 low-pass frequency, 3 low-pass slope. Channel 1 at
// 79.6 Hz gives "[2][1][0][80]".
QString ProtocolCodec::setHpfFreq(int channel, double hz) const {
    return field(QStringLiteral("2")) + field(channel) + field(0) + field(cutHz(hz));
}

QString ProtocolCodec::setHpfSlope(int channel, const Slope& slope) const {
    return field(QStringLiteral("2")) + field(channel) + field(1) + field(slope.wire());
}

QString ProtocolCodec::setLpfFreq(int channel, double hz) const {
    return field(QStringLiteral("2")) + field(channel) + field(2) + field(cutHz(hz));
}

QString ProtocolCodec::setLpfSlope(int channel, const Slope& slope) const {
    return field(QStringLiteral("2")) + field(channel) + field(3) + field(slope.wire());
}

QString ProtocolCodec::setInputEqualizerGain(int band, int tenths) const {
    const InputEqualizerLayout& eqLayout = inputEqualizer();
    // The gain is handed to the layout's check rather than clamped like the other gains, and this
    // comes before any text is built.
    eqLayout.checkGain(tenths);
    const QString address = eqLayout.addressOf(band);
    // The digits are padded before the sign is added, so -5 becomes "-005"; padding the signed
    // text would give "0-5". isInputEqualizerWrite recognises a write only with exactly three
    // digits.
    QString gain = QString::number(std::abs(tenths)).rightJustified(3, QLatin1Char('0'));
    if (tenths < 0) gain.prepend(QLatin1Char('-'));
    return field(QStringLiteral("202")) + field(-1) + field(address) + field(gain);
}

// The channel is sent as a mask with one digit per profile channel: with four channels, channel 1
// gives "[CCHRST][0100]". An index outside the profile would leave the mask all zeros.
QString ProtocolCodec::resetCrossover(int channel) const {
    QString digits;
    for (int i = 0; i < profile_->channels; ++i) digits += i == channel ? QLatin1Char('1') : QLatin1Char('0');
    return field(QStringLiteral("CCHRST")) + field(digits);
}

// Uses the header of setGain with -1 in the channel's place and the master's own limits;
// isMasterGainWrite recognises this form.
QString ProtocolCodec::setMasterGain(double db) const {
    return field(QStringLiteral("100")) + field(-1) +
           field(masterTenths(db));
}

QString ProtocolCodec::setInputSource(InputSource source) const {
    return field(QStringLiteral("SRC")) + field(inputSourceCode(source));
}

QString ProtocolCodec::setRouting(int channel, int wire) const {
    return field(QStringLiteral("3")) + field(channel) + field(wire);
}

int ProtocolCodec::delayMsToInternal(double ms) const {
    // The inner clamp bounds the quotient before rounding, so a huge or infinite delay cannot
    // overflow llround. The outer clamp then applies the profile's limit in whole samples.
    // Negative delays become 0.
    return static_cast<int>(std::clamp<long long>(std::llround(std::clamp(checked(ms, "ms") / kMsPerSample, 0.0, 1e9)), 0,
                                                         profile_->maxDelaySamples));
}

long long ProtocolCodec::gainTenths(double db) const {
    // Clamping comes before rounding, so the limits are applied in decibels and not in tenths.
    return roundedTenths(std::clamp(checked(db, "db"), profile_->gainMinDb, profile_->gainMaxDb));
}

long long ProtocolCodec::masterTenths(double db) const {
    return roundedTenths(std::clamp(checked(db, "db"), profile_->masterMinDb, profile_->masterMaxDb));
}

// The range matches the one blockFault accepts when the frequency is read back.
long long ProtocolCodec::cutHz(double hz) { return std::llround(std::clamp(checked(hz, "hz"), 0.0, 20000.0)); }

// Compares on the grid of whole samples, since a delay is sent as a sample count and its exact
// milliseconds do not survive the trip. The profile's limit is not applied here, so the wanted
// delay should already lie within it.
bool ProtocolCodec::isDelayAsSent(double wantedMs, double readMs) {
    return std::llround(wantedMs / kMsPerSample) == std::llround(readMs / kMsPerSample);
}

// Equal when both round to the same tenth: a wanted -12.34 dB and a read -12.3 dB both give -123.
bool ProtocolCodec::isMasterGainAsSent(double wantedDb, double readDb) {
    return roundedTenths(wantedDb) == roundedTenths(readDb);
}

bool ProtocolCodec::isCutFrequencyAsSent(double wantedHz, double readHz) {
    return std::llround(wantedHz) == std::llround(readHz);
}

bool ProtocolCodec::isMasterGainWrite(const QString& command) {
    // Anchored at both ends, so the whole command must fit: "[100][-1][-63]" matches, the channel
    // write "[100][2][-63]" does not. Keep it in line with setMasterGain.
    static const QRegularExpression pattern(QStringLiteral("\\A\\[100\\]\\[-1\\]\\[-?\\d+\\]\\z"));
    return pattern.match(command).hasMatch();
}

bool ProtocolCodec::isInputEqualizerWrite(const QString& command) {
    // Follows the text setInputEqualizerGain builds, including its three padded digits; a change
    // of padding there has to be made here too.
    static const QRegularExpression pattern(QStringLiteral("\\A\\[202\\]\\[-1\\]\\[F\\d+\\]\\[-?\\d{3}\\]\\z"));
    return pattern.match(command).hasMatch();
}

QString ProtocolCodec::unwrapAt(const QString& reply) { return reply_text::unwrapAt(reply); }

bool ProtocolCodec::isAck(const QString& reply) { return unwrapAt(reply).trimmed() == QLatin1String("OK"); }

std::optional<BlockResponse> ProtocolCodec::parseBlock(const QString& reply) {
    // The header ends at its first closing bracket, while the body runs to the last one and may
    // span lines. "[100][-63!0!15]" gives the header "100" and the values "-63", "0" and "15".
    static const QRegularExpression pattern(QStringLiteral("\\A\\[([^\\]]+)\\]\\[(.*)\\]\\z"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(unwrapAt(reply));
    if (!match.hasMatch()) return std::nullopt;
    return BlockResponse{match.captured(1), reply_text::splitValues(match.captured(2))};
}

std::optional<QString> ProtocolCodec::expectedHeader(const QString& request) {
    const auto it = headersByRequest().find(request);
    if (it == headersByRequest().end()) return std::nullopt;
    return it->second;
}

bool ProtocolCodec::isReplyInStep(const QString& request, const QString& reply) {
    // A command without a closing semicolon is a write, and only an OK answers it.
    if (!request.endsWith(QLatin1Char(';'))) return isAck(reply);
    const std::optional<QString> header = expectedHeader(request);
    // A read without a table entry, kFullRead among them, cannot be checked here and counts as in
    // step.
    if (!header) return true;
    const std::optional<BlockResponse> block = parseBlock(reply);
    if (!block || block->header != *header) return false;
    // Separates the two reads that share the header 100: "[100][-120]" is in step for "X;" but not
    // for "E;", which needs more than one value.
    if (request == QLatin1String("X;")) return block->values.size() == 1;
    if (request == QLatin1String("E;")) return block->values.size() > 1;
    return true;
}

// A reply may carry one slot per channel or two more: with eight channels, 8 and 10 fit but 9 does
// not. Callers read only the first slots up to the channel count, so their indexing relies on this
// check.
bool ProtocolCodec::slotCountFits(qsizetype count) const {
    return count == profile_->channels || count == profile_->channels + 2;
}

std::optional<QString> ProtocolCodec::shapeFault(const QString& header, const QString& reply,
                                                 std::optional<BlockResponse>& block) const {
    // The parsed block is handed back through the parameter, and callers may dereference it only
    // when no fault is returned.
    block = parseBlock(reply);
    if (!block) return QStringLiteral("no block in ") + inQuotes(reply);
    if (block->header != header)
        return QStringLiteral("header ") + inQuotes(block->header) + QStringLiteral(", expected ") + inQuotes(header);
    if (!slotCountFits(block->values.size()))
        return QStringLiteral("%1 slots, expected %2 or %3")
            .arg(block->values.size())
            .arg(profile_->channels)
            .arg(profile_->channels + 2);
    return std::nullopt;
}

// Returns the text of the first fault found, or nullopt. Flags, master and input source are tested
// by running their decoders, so the verdict here cannot differ from what those decoders accept.
std::optional<QString> ProtocolCodec::blockFault(const QString& request, const QString& reply) const {
    if (request == QLatin1String("K;"))
        return decodeMutes(reply) ? std::nullopt : std::optional<QString>(QStringLiteral("mute block unreadable"));
    if (request == QLatin1String("J;"))
        return decodePolarities(reply) ? std::nullopt
                                       : std::optional<QString>(QStringLiteral("polarity block unreadable"));
    if (request == QLatin1String("X;"))
        return decodeMaster(reply) ? std::nullopt : std::optional<QString>(QStringLiteral("master block unreadable"));
    if (request == QLatin1String("S;"))
        return decodeInputSource(reply) ? std::nullopt
                                        : std::optional<QString>(QStringLiteral("input source unreadable"));

    // Requests that fit none of the branches, "L;" for one, leave with no fault reported, so
    // nullopt for them does not mean the reply was examined.
    enum class Check { numeric, frequency, slope };
    Check check;
    if (request == QLatin1String("E;") || request == QLatin1String("F;"))
        check = Check::numeric;
    else if (request == QLatin1String("N;") || request == QLatin1String("Q;"))
        check = Check::frequency;
    else if (request == QLatin1String("O;") || request == QLatin1String("R;"))
        check = Check::slope;
    else
        return std::nullopt;

    std::optional<BlockResponse> block;
    // Each request that gets this far has an entry in headersByRequest, so the optional holds a
    // value. A request added to the branches above needs a table entry as well.
    if (auto fault = shapeFault(*expectedHeader(request), reply, block)) return fault;
    // One to three digits, "DB" and one of four filter types, as in "24DBLKR". "OFF" has no digits
    // and is compared separately; both tests use the label after unpadding.
    static const QRegularExpression slopePattern(QStringLiteral("\\A\\d{1,3}DB(BTW|LKR|BES|EX)\\z"));
    // The two extra slots a reply may carry are not examined.
    for (int i = 0; i < profile_->channels; ++i) {
        const QString& value = block->values.at(i);
        if (check == Check::slope) {
            const QString normal = ProcessorProfile::unpadSlopeWire(value);
            if (normal != QLatin1String("OFF") && !slopePattern.match(normal).hasMatch())
                return QStringLiteral("slot ") + inQuotes(value) + QStringLiteral(" is not a slope label");
            continue;
        }
        const std::optional<double> number = reply_text::finiteNumber(value);
        if (!number) return QStringLiteral("slot ") + inQuotes(value) + QStringLiteral(" is not a finite number");
        if (check == Check::frequency && (*number < 0 || *number > 20000))
            return QStringLiteral("slot ") + inQuotes(value) +
                   QStringLiteral(" is outside the contract range 0..20000 Hz");
    }
    return std::nullopt;
}

// Reads leniently: a missing or unparsable reply gives an empty list, and the fields it feeds take
// their defaults. Headers are not compared either. A caller that must tell a default from a real
// reading has to check the replies first, for instance with blockFault.
ProcessorSnapshotDraft ProtocolCodec::decodeSnapshot(const std::map<QString, QString>& replies) const {
    const auto valuesOf = [&](const char* request) -> QStringList {
        const auto it = replies.find(QString::fromLatin1(request));
        if (it == replies.end()) return {};
        const std::optional<BlockResponse> block = parseBlock(it->second);
        return block ? block->values : QStringList{};
    };
    const QStringList mutes = valuesOf("K;"), gains = valuesOf("E;"), hpf = valuesOf("N;"),
                      hpfSlopes = valuesOf("O;"), lpf = valuesOf("Q;"), lpfSlopes = valuesOf("R;"),
                      delays = valuesOf("F;"), polarities = valuesOf("J;"), master = valuesOf("X;");
    // Guards the lookups below, since QStringList::at must not be called past the end and these
    // lists may be short or empty.
    const auto at = [](const QStringList& list, int i) { return i < list.size() ? list.at(i) : QString(); };
    const auto numberAt = [&](const QStringList& list, int i) { return reply_text::finiteNumber(at(list, i)); };

    ProcessorSnapshotDraft draft;
    for (int i = 0; i < profile_->channels; ++i) {
        ChannelStateDraft c;
        c.index = i;
        c.muted = at(mutes, i) == QLatin1String("1");
        // The wire holds tenths, so "-63" is read as -6.3 dB; a slot without a finite number gives
        // 0 dB.
        c.gainDb = numberAt(gains, i).value_or(0.0) / 10.0;
        const auto h = numberAt(hpf, i);
        // A missing or negative frequency opens the filter fully, at 20 Hz here and 20000 Hz for
        // the low-pass below. Zero is kept as read.
        c.hpfFreqHz = h && *h >= 0 ? *h : 20.0;
        // The label is stored as received, without the unpadding blockFault does before its test.
        c.hpfSlope = at(hpfSlopes, i).isEmpty() ? QStringLiteral("OFF") : at(hpfSlopes, i);
        const auto l = numberAt(lpf, i);
        c.lpfFreqHz = l && *l >= 0 ? *l : 20000.0;
        c.lpfSlope = at(lpfSlopes, i).isEmpty() ? QStringLiteral("OFF") : at(lpfSlopes, i);
        c.delayMs = numberAt(delays, i).value_or(0.0) * kMsPerSample;
        c.polarityInverted = at(polarities, i) == QLatin1String("1");
        draft.channels.push_back(std::move(c));
    }
    draft.masterGainDb = numberAt(master, 0).value_or(0.0) / 10.0;
    return draft;
}

// All or nothing: one slot other than "0" or "1" rejects the whole list. decodeSnapshot instead
// takes anything but "1" as false.
std::optional<std::vector<bool>> ProtocolCodec::decodeFlags(const QString& header, const QString& reply) const {
    const std::optional<BlockResponse> block = parseBlock(reply);
    if (!block || block->header != header || !slotCountFits(block->values.size())) return std::nullopt;
    std::vector<bool> flags;
    for (int i = 0; i < profile_->channels; ++i) {
        const QString& value = block->values.at(i);
        if (value == QLatin1String("1"))
            flags.push_back(true);
        else if (value == QLatin1String("0"))
            flags.push_back(false);
        else
            return std::nullopt;
    }
    return flags;
}

std::optional<std::vector<bool>> ProtocolCodec::decodeMutes(const QString& reply) const {
    return decodeFlags(QStringLiteral("999"), reply);
}

std::optional<std::vector<bool>> ProtocolCodec::decodePolarities(const QString& reply) const {
    return decodeFlags(QStringLiteral("6"), reply);
}

std::optional<double> ProtocolCodec::decodeMaster(const QString& reply) {
    const std::optional<BlockResponse> block = parseBlock(reply);
    // The single value is what sets the master apart from channel gains under the same header.
    // "[100][-125]" gives -12.5 dB.
    if (!block || block->header != QLatin1String("100") || block->values.size() != 1) return std::nullopt;
    const std::optional<double> tenths = reply_text::finiteNumber(block->values.first());
    if (!tenths) return std::nullopt;
    return *tenths / 10.0;
}

std::optional<InputSource> ProtocolCodec::decodeInputSource(const QString& reply) {
    const std::optional<BlockResponse> block = parseBlock(reply);
    if (!block || block->header != QLatin1String("SRC") || block->values.size() != 1) return std::nullopt;
    // Codes are compared as text, so a value with leading zeros or a sign matches no source.
    for (InputSource source : kInputSources)
        if (QString::number(inputSourceCode(source)) == block->values.first()) return source;
    return std::nullopt;
}

std::optional<OutputRouting> ProtocolCodec::decodeRouting(const QString& reply) const {
    // Routing does not fit parseBlock: after the header 3 comes one bracketed group per source
    // rather than a single body.
    static const QRegularExpression whole(QStringLiteral("\\A\\[3\\]((?:\\[[^\\]]*\\])+)\\z"));
    static const QRegularExpression group(QStringLiteral("\\[([^\\]]*)\\]"));
    static const QRegularExpression wirePattern(QStringLiteral("\\A\\d{1,2}\\z"));
    const QRegularExpressionMatch match = whole.match(unwrapAt(reply));
    if (!match.hasMatch()) return std::nullopt;
    QStringList groups;
    // A repeated capture keeps only its last repetition, so the groups are walked with a second
    // pattern.
    for (const QRegularExpressionMatch& g : group.globalMatch(match.captured(1))) groups << g.captured(1);
    if (groups.size() != 4) return std::nullopt;
    OutputRouting routing;
    for (InputSource source : kInputSources) {
        // The source's code is the position of its group, not its order in kInputSources. The
        // codes must therefore lie within 0..3, the four groups required above.
        const QStringList items = reply_text::splitValues(groups.at(inputSourceCode(source)));
        // Too few items reject the reply; items beyond the channel count are ignored.
        if (items.size() < profile_->channels) return std::nullopt;
        std::vector<int> wires;
        for (int i = 0; i < profile_->channels; ++i) {
            // One or two digits only, so toInt cannot fail and a wire lies within 0..99.
            if (!wirePattern.match(items.at(i)).hasMatch()) return std::nullopt;
            wires.push_back(items.at(i).toInt());
        }
        routing.bySource[source] = std::move(wires);
    }
    return routing;
}

// Throws StateError for a model without an input equalizer, and so does setInputEqualizerGain,
// which starts here. The reference points into the profile and must not outlive it.
const InputEqualizerLayout& ProtocolCodec::inputEqualizer() const {
    if (!profile_->inputEqualizer) throw StateError(profile_->modelName + QStringLiteral(" has no input equalizer"));
    return *profile_->inputEqualizer;
}

}  // namespace quorvalen
