// The full read "a;": framing, the equalizer section and the channel sections.
#include <QRegularExpression>
#include <array>

#include "screens/device_control/codec/protocol_codec.h"
#include "screens/device_control/codec/reply_text.h"

namespace quorvalen {

namespace {

// The fields are plain C strings so that the table below can be constexpr; readers turn them into
// QString where they need one.
struct SectionBlock {
    const char* name;
    const char* request;
    // Digits without brackets, which blockOfSection adds. A header does not identify a block by
    // itself, since E and X both have 100, so the request goes along with it to the check.
    const char* header;
};

// The sections that hold a block's values, with the request and header of that block.
constexpr std::array<SectionBlock, 9> kSectionBlocks{{{"E", "E;", "100"},
                                                       {"J", "J;", "6"},
                                                       {"F", "F;", "7"},
                                                       {"K", "K;", "999"},
                                                       {"N", "N;", "21"},
                                                       {"O", "O;", "22"},
                                                       {"Q", "Q;", "23"},
                                                       {"R", "R;", "24"},
                                                       {"X", "X;", "100"}}};

// The concatenated chunks of every frame, or the fault of the framing.
FullReadResult<QString> payloadOf(const QString& text) {
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QString payload;
    for (const QString& line : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        // One line without the wrapper fails the whole read. That includes a line of blanks,
        // because SkipEmptyParts drops only lines of length zero.
        if (!reply_text::hasAtWrapper(line))
            return FullReadResult<QString>::failure(QStringLiteral("a frame of the reply has no AT wrapper"));
        // Chunks are joined with nothing between them, so a section cut by a frame boundary
        // becomes whole again: "E[10!2" and "0!]" give "E[10!20!]".
        payload += reply_text::unwrapAt(line);
    }
    // Checked after joining, so the closing mark may itself be split over two frames. Empty input
    // has an empty payload and fails here.
    if (!payload.endsWith(QLatin1String("#$")))
        return FullReadResult<QString>::failure(QStringLiteral("the full read does not close with #$"));
    return FullReadResult<QString>::ok(payload);
}

std::vector<FullReadSection> sectionsOf(const QString& payload) {
    // A name is one letter with optional digits, so "E1" is a different section from "E". The
    // content runs to the first "]"; text between sections is skipped, and a section that never
    // closes is not matched.
    static const QRegularExpression section(QStringLiteral("([A-Za-z]\\d*)\\[([^\\]]*)\\]"));
    std::vector<FullReadSection> sections;
    for (const QRegularExpressionMatch& m : section.globalMatch(payload))
        sections.push_back({m.captured(1), m.captured(2)});
    return sections;
}

QString repeatedFault(const QString& name) {
    return QStringLiteral("the full read has section ") + name + QStringLiteral(" more than once");
}

}  // namespace

// The checks run from the model through framing, repeats and opening to the count and each gain,
// and the first fault ends the read. A caller therefore gets either a full list in wire order or
// none.
FullReadResult<std::vector<int>> ProtocolCodec::readInputEqualizer(const QString& fullRead) const {
    using Result = FullReadResult<std::vector<int>>;
    if (!profile_->inputEqualizer) return Result::failure(QStringLiteral("this model has no input equalizer"));
    const InputEqualizerLayout& eqLayout = *profile_->inputEqualizer;
    const FullReadResult<QString> payload = payloadOf(fullRead);
    if (!payload.value) return Result::failure(*payload.fault);
    const QString& text = *payload.value;

    int sectionsA = 0;
    for (const FullReadSection& s : sectionsOf(text))
        if (s.name == QLatin1String("A")) ++sectionsA;
    // With two A sections nothing tells which one holds, so the read fails instead of taking the
    // first.
    if (sectionsA > 1) return Result::failure(repeatedFault(QStringLiteral("A")));

    qsizetype open = -1;
    // An "A[" counts only at the very start or straight after "$#". Adding 2 to the marker skips
    // "$#", so open points at the "A" in both cases: for "$#A[5!]" open is 2 and the content
    // starts at 4.
    if (text.startsWith(QLatin1String("A[")))
        open = 0;
    else if (const qsizetype marker = text.indexOf(QLatin1String("$#A[")); marker >= 0)
        open = marker + 2;
    if (open < 0) return Result::failure(QStringLiteral("the reply does not open with A[ or $#A["));
    const qsizetype start = open + 2;
    const qsizetype close = text.indexOf(QLatin1Char(']'), start);
    // Length -1 takes the rest of the text when "]" is absent. The last item then ends with the
    // closing "#$" and cannot pass as a whole number.
    const QString content = text.mid(start, close < 0 ? -1 : close - start);

    QStringList items = content.split(QLatin1Char('!'));
    // Gains end with "!", so "5!-10!" splits into three items, the last one empty. Only one is
    // dropped; "5!!" keeps an empty item, which fails below.
    if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
    const std::vector<int> counts = eqLayout.acceptedBandCounts();
    if (std::find(counts.begin(), counts.end(), items.size()) == counts.end()) {
        QStringList accepted;
        for (int n : counts) accepted << QString::number(n);
        return Result::failure(QStringLiteral("%1 gains, expected ").arg(items.size()) +
                               accepted.join(QStringLiteral(" or ")));
    }
    // Needed besides toInt, which accepts blanks around a number; items are not trimmed here, so "
    // 5" is refused.
    static const QRegularExpression whole(QStringLiteral("\\A[+-]?\\d+\\z"));
    std::vector<int> gains;
    for (const QString& item : items) {
        if (!whole.match(item).hasMatch())
            return Result::failure(QStringLiteral("gain \"") + item + QStringLiteral("\" is not a whole number"));
        bool ok = false;
        const int value = item.toInt(&ok);
        // A number too long for int clears ok and is reported as out of range as well.
        if (!ok || !eqLayout.takes(value))
            return Result::failure(QStringLiteral("gain \"%1\" is outside the contract range %2..%3")
                                       .arg(item)
                                       .arg(eqLayout.minTenths())
                                       .arg(eqLayout.maxTenths()));
        gains.push_back(value);
    }
    return Result::ok(std::move(gains));
}

FullReadResult<std::vector<FullReadSection>> ProtocolCodec::readOutsideInputEqualizer(const QString& fullRead) const {
    using Result = FullReadResult<std::vector<FullReadSection>>;
    const FullReadResult<QString> payload = payloadOf(fullRead);
    if (!payload.value) return Result::failure(*payload.fault);
    std::vector<FullReadSection> outside;
    // The equalizer section is dropped unchecked, so bad gains do not stop the other sections from
    // being read.
    for (FullReadSection& s : sectionsOf(*payload.value))
        if (s.name != QLatin1String("A")) outside.push_back(std::move(s));

    // Names are gathered first so that one message lists every gap, for example "K, N".
    QStringList missing;
    for (const SectionBlock& block : kSectionBlocks) {
        const QString name = QString::fromLatin1(block.name);
        if (std::none_of(outside.begin(), outside.end(), [&](const FullReadSection& s) { return s.name == name; }))
            missing << name;
    }
    if (!missing.isEmpty())
        return Result::failure(QStringLiteral("the full read has no section ") + missing.join(QStringLiteral(", ")));

    QStringList seen;
    for (const FullReadSection& s : outside) {
        // Only names in the table must be unique; other sections may repeat and are passed on as
        // they came.
        const bool watched = std::any_of(kSectionBlocks.begin(), kSectionBlocks.end(),
                                         [&](const SectionBlock& b) { return s.name == QLatin1String(b.name); });
        if (!watched) continue;
        if (seen.contains(s.name)) return Result::failure(repeatedFault(s.name));
        seen << s.name;
    }
    return Result::ok(std::move(outside));
}

// Gives a section the form of a block reply, so that the block checks and decoders serve the full
// read too. None stands for an unknown name, a missing or repeated section, or content the block
// check refuses.
std::optional<QString> ProtocolCodec::blockOfSection(const std::vector<FullReadSection>& sections,
                                                     const QString& name) const {
    const auto block = std::find_if(kSectionBlocks.begin(), kSectionBlocks.end(),
                                    [&](const SectionBlock& b) { return name == QLatin1String(b.name); });
    if (block == kSectionBlocks.end()) return std::nullopt;
    const FullReadSection* found = nullptr;
    for (const FullReadSection& s : sections) {
        if (s.name != name) continue;
        // The list is the caller's and need not come from readOutsideInputEqualizer, so repeats
        // are checked again.
        if (found) return std::nullopt;
        found = &s;
    }
    if (!found) return std::nullopt;
    // For E with content "10!20!" this builds "[100][10!20!]".
    const QString text = QLatin1Char('[') + QString::fromLatin1(block->header) + QStringLiteral("][") + found->content +
                         QLatin1Char(']');
    if (blockFault(QString::fromLatin1(block->request), text)) return std::nullopt;
    return text;
}

std::optional<double> ProtocolCodec::decodeFullReadMaster(const std::vector<FullReadSection>& sections) const {
    const std::optional<QString> block = blockOfSection(sections, QStringLiteral("X"));
    return block ? decodeMaster(*block) : std::nullopt;
}

std::optional<std::vector<GainDelayPolarity>> ProtocolCodec::decodeGainDelayPolarity(
    const std::vector<FullReadSection>& sections) const {
    const auto gains = blockOfSection(sections, QStringLiteral("E"));
    const auto delays = blockOfSection(sections, QStringLiteral("F"));
    const auto polarities = blockOfSection(sections, QStringLiteral("J"));
    // All three or nothing, so no record is built from a partly read channel.
    if (!gains || !delays || !polarities) return std::nullopt;
    const ProcessorSnapshotDraft draft =
        decodeSnapshot({{QStringLiteral("E;"), *gains}, {QStringLiteral("F;"), *delays}, {QStringLiteral("J;"), *polarities}});
    std::vector<GainDelayPolarity> records;
    // Values go in by position, delay before gain, unlike the order in the type's name.
    for (const ChannelStateDraft& c : draft.channels) records.push_back({c.delayMs, c.gainDb, c.polarityInverted});
    return records;
}

// Names the first failing section in table order. None means blockOfSection succeeds for every
// table name on these same sections.
std::optional<QString> ProtocolCodec::blockSectionsFault(const std::vector<FullReadSection>& sections) const {
    for (const SectionBlock& block : kSectionBlocks) {
        const QString name = QString::fromLatin1(block.name);
        if (!blockOfSection(sections, name))
            return QStringLiteral("section ") + name + QStringLiteral(" is not there once, or not as its block read");
    }
    return std::nullopt;
}

}  // namespace quorvalen
