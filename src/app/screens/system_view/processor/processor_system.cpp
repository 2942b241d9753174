/*
 * Turns one snapshot of the processor's channels and the list of declared ways into the view model
 * of the system. Outputs are first dealt out to the ways, then the channels of each way are folded
 * into one entry by comparing them with the first channel. A setting on which they differ is
 * recorded as uneven and its single value is not filled in. Outputs left over pass through the
 * same folding as groups of one. Nothing is kept between calls.
 */
#include "screens/system_view/processor/processor_system.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/system_builder/via_role_label.h"
#include "screens/device_control/widgets/input_source_label.h"

namespace quorvalen {

namespace {

using Inputs = QList<std::optional<QString>>;

template <typename T>
bool differIn(const std::vector<ChannelState>& channels, const std::function<T(const ChannelState&)>& read) {
    const T first = read(channels.front());
    return std::any_of(channels.begin(), channels.end(), [&](const ChannelState& c) { return !(read(c) == first); });
}

// A Linkwitz-Riley slope of 24 dB per octave gives the name "LR 24" and the number 24.0; a family
// other than the two shortened here keeps its full label.
SystemViaFilter filter(const Slope& slope, double hz) {
    const QString family = slope.familyLabel();
    QString shortName = family;
    if (family == QLatin1String("Linkwitz-Riley")) shortName = QStringLiteral("LR");
    else if (family == QLatin1String("Butterworth")) shortName = QStringLiteral("BW");
    const int steepness = slope.dbPerOctave();
    return {hz, shortName + QLatin1Char(' ') + QString::number(steepness), static_cast<double>(steepness)};
}

// A switched-off filter reads as nullopt. Two outputs with the filter off therefore agree even if
// their stored frequencies differ, while one on and one off do not.
std::optional<SystemViaFilter> highPassOf(const ChannelState& c) {
    return c.hpfOn() ? std::optional(filter(c.hpfSlope, c.hpfFreqHz)) : std::nullopt;
}
std::optional<SystemViaFilter> lowPassOf(const ChannelState& c) {
    return c.lpfOn() ? std::optional(filter(c.lpfSlope, c.lpfFreqHz)) : std::nullopt;
}

QString shortSourceName(InputSource source) {
    return source == InputSource::bluetooth ? QStringLiteral("BT") : inputSourceLabel(source);
}

// Gives one entry per output in the given order, nullopt where an output has no routing, or an
// empty list when the profile has no routing at all. Under the custom source the source name is
// put in front, which keeps equal labels of different sources apart.
Inputs inputsOf(const ProcessorSnapshot& snapshot, const QList<int>& outputs) {
    Inputs inputs;
    if (!snapshot.profile().hasRouting()) return inputs;
    const bool custom = snapshot.inputSource() == InputSource::custom;
    for (int output : outputs) {
        const std::optional<RoutingChoice> choice = snapshot.routingOf(output);
        if (!choice) inputs << std::nullopt;
        else if (custom) inputs << shortSourceName(choice->source) + QLatin1Char(' ') + choice->label;
        else inputs << choice->label;
    }
    return inputs;
}

// Raises only the first character and leaves the rest as it is, so capitals further in survive.
QString asAName(const QString& text) { return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1); }

SystemVia settingsOn(const std::vector<ChannelState>& channels, const QString& id, const Inputs& inputs,
                     const QString& label, const QString& role, const QSet<int>& unverified,
                     const std::optional<ViaTransducer>& transducer) {
    SystemVia via;
    via.id = id;
    via.role = role;
    via.label = label;
    QSet<SystemSetting>& uneven = via.unevenSettings;
    if (differIn<double>(channels, [](const ChannelState& c) { return c.gainDb; })) uneven << SystemSetting::gain;
    if (differIn<std::optional<SystemViaFilter>>(channels, highPassOf)) uneven << SystemSetting::highPass;
    if (differIn<std::optional<SystemViaFilter>>(channels, lowPassOf)) uneven << SystemSetting::lowPass;
    if (differIn<double>(channels, [](const ChannelState& c) { return c.delayMs; })) uneven << SystemSetting::delay;
    if (differIn<bool>(channels, [](const ChannelState& c) { return c.polarityInverted; }))
        uneven << SystemSetting::polarity;
    if (differIn<bool>(channels, [](const ChannelState& c) { return c.muted; })) uneven << SystemSetting::mute;
    // nullopt counts as a value of its own: one routed output beside one without routing is
    // uneven. An empty input list gives a set of size 0 and is never uneven.
    if (std::set<std::optional<QString>>(inputs.begin(), inputs.end()).size() > 1) uneven << SystemSetting::routing;

    if (transducer) {
        via.transducerClass = transducer->transducerClass();
        via.transducerCount = transducer->quantity;
    }
    const ChannelState& first = channels.front();
    // The first channel may speak for the whole way only where no unevenness was found, so the
    // comparisons above have to run before these lines.
    if (!uneven.contains(SystemSetting::gain)) via.gainDb = first.gainDb;
    if (!uneven.contains(SystemSetting::highPass)) via.highPass = highPassOf(first);
    if (!uneven.contains(SystemSetting::lowPass)) via.lowPass = lowPassOf(first);
    if (!uneven.contains(SystemSetting::delay)) via.delayMs = first.delayMs;
    if (!uneven.contains(SystemSetting::polarity)) via.polarityInverted = first.polarityInverted;
    via.allMuted = std::all_of(channels.begin(), channels.end(), [](const ChannelState& c) { return c.muted; });
    for (const ChannelState& c : channels) {
        via.outputs << c.index;
        if (c.muted) via.mutedOutputs << c.index;
        if (c.polarityInverted) via.invertedOutputs << c.index;
        // One output with an unconfirmed write is enough to mark the whole entry.
        if (unverified.contains(c.index)) via.unverified = true;
    }
    via.inputs = inputs;
    return via;
}

}  // namespace

SystemViewModel systemOnProcessor(const QList<AiViaConfig>& ways, const AppLocalizations& l10n,
                                  const ProcessorSnapshot& snapshot, const QSet<int>& unverified) {
    std::map<int, ChannelState> byIndex;
    for (const ChannelState& c : snapshot.channels()) byIndex.emplace(c.index, c);

    SystemViewModel model;
    std::set<int> claimed;
    for (const AiViaConfig& way : ways) {
        // The sorted set drops repeats and orders the outputs: channels 3, 1, 3 become 1, 3, and
        // output 1 is then the one the others are compared with. Indexes the snapshot lacks are
        // skipped.
        std::set<int> kept;
        for (int index : way.channels)
            if (byIndex.count(index) && !claimed.count(index)) kept.insert(index);
        if (kept.empty()) continue;
        // Claimed only after the way is complete, for the ways that follow: with A naming 0 and 1
        // and B naming 1 and 2, B keeps just 2.
        claimed.insert(kept.begin(), kept.end());
        std::vector<ChannelState> channels;
        QList<int> outputs;
        for (int index : kept) {
            channels.push_back(byIndex.at(index));
            outputs << index;
        }
        model.vias << settingsOn(channels, way.id, inputsOf(snapshot, outputs), asAName(viaRoleLabel(l10n, way.role)),
                                 way.role, unverified, way.transducer);
    }
    const QString output = l10n.pick(QStringLiteral("Output "), QStringLiteral("Salida "), QString::fromUtf8("Saída "));
    for (const ChannelState& c : snapshot.channels()) {
        if (claimed.count(c.index)) continue;
        // The id uses the index from zero and the label counts from one, so index 0 becomes
        // "output-0" and "Output 1".
        model.undeclaredOutputs << settingsOn({c}, QStringLiteral("output-") + QString::number(c.index),
                                              inputsOf(snapshot, {c.index}), output + QString::number(c.index + 1),
                                              QString(), unverified, std::nullopt);
    }
    return model;
}

}  // namespace quorvalen
