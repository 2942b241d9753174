/*
 * Decides which microphone to measure with, and whether the user has to be asked. questionFor()
 * refreshes the devices and builds a question from either the platform's options or the interface
 * inputs, depending on the engine kind. An empty result means there is nothing to ask. The answer
 * goes to choose(), which stores it for the sweep kind only and switches the provider's input if
 * it knows that id.
 */
#include "screens/ai_alignment/services/mic_choice.h"

#include <algorithm>

#include "core/storage/preference_store.h"
#include "services/audio_device_provider.h"

namespace quorvalen {

std::optional<MicOption> recommendedMic(const QList<MicOption>& options) {
    for (const MicOption& o : options)
        if (o.placement == MicPlacement::external) return o;
    for (const MicOption& o : options)
        if (o.placement == MicPlacement::back) return o;
    if (!options.isEmpty()) return options.front();
    return std::nullopt;
}

std::optional<MicOption> micToMeasureWith(const QList<MicOption>& options, const std::optional<QString>& storedKey) {
    if (storedKey)
        for (const MicOption& o : options)
            if (o.memoryKey() == *storedKey) return o;
    return recommendedMic(options);
}

namespace {
// Numeric ids compare as numbers, so "9" comes before "10"; as text the order would be reversed.
// If either id is not a number, both compare as text.
bool idLess(const QString& a, const QString& b) {
    bool aNumber = false, bNumber = false;
    const qlonglong x = a.toLongLong(&aNumber), y = b.toLongLong(&bNumber);
    if (aNumber && bNumber) return x < y;
    return a < b;
}
}  // namespace

QList<MicOption> micChoiceOrder(const QList<MicOption>& options) {
    QList<MicOption> sorted = options;
    std::stable_sort(sorted.begin(), sorted.end(), [](const MicOption& a, const MicOption& b) { return idLess(a.id, b.id); });
    QList<MicOption> taken;
    for (const MicOption& option : sorted) {
        // Counts the entries already taken with this placement and name. Three external "USB Mic"
        // inputs with ids 3, 7 and 12 keep the first as it is and number the others 2 and 3.
        // Repeated built-in names are dropped, so the one sorted first stays.
        const auto same = std::count_if(taken.begin(), taken.end(), [&](const MicOption& t) {
            return t.placement == option.placement && t.name == option.name;
        });
        if (same == 0) {
            taken.append(option);
        } else if (option.placement == MicPlacement::external) {
            MicOption copy = option;
            copy.number = int(same) + 1;
            taken.append(copy);
        }
    }
    // Walks the placements in their display order; within each group the id order from the sort is
    // kept.
    QList<MicOption> grouped;
    for (MicPlacement placement : {MicPlacement::external, MicPlacement::back, MicPlacement::bottom,
                                   MicPlacement::front, MicPlacement::unplaced})
        for (const MicOption& option : taken)
            if (option.placement == placement) grouped.append(option);
    return grouped;
}

std::optional<QString> MicChoiceStore::load() const {
    if (!preferences_) return std::nullopt;
    if (auto key = preferences_->getString(kKey)) return QString::fromStdString(*key);
    return std::nullopt;
}

void MicChoiceStore::remember(const MicOption& option, const QList<MicOption>& all) const {
    if (!preferences_) return;
    // With no key stored, micToMeasureWith() falls back to the recommendation, so a user who
    // accepts it follows later changes in the recommended microphone.
    if (recommendedMic(all) == option) preferences_->remove(kKey);
    else preferences_->setString(kKey, option.memoryKey().toStdString());
}

// One device can appear as several options. A stored choice among them is kept, otherwise the
// device's own recommended option is taken. Whether that needs storing is judged against all
// options, not just this device's.
void MicChoiceStore::rememberInput(const QString& deviceId, const QList<MicOption>& all) const {
    QList<MicOption> ofDevice;
    for (const MicOption& o : all)
        if (o.id == deviceId) ofDevice.append(o);
    // An unknown device leaves the stored choice untouched.
    if (ofDevice.isEmpty()) return;
    if (auto chosen = micToMeasureWith(ofDevice, load())) remember(*chosen, all);
}

DeviceMicCatalog::DeviceMicCatalog(AudioDeviceProvider* provider, MeasurementMicService mics, MicChoiceStore store)
    : provider_(provider), mics_(std::move(mics)), store_(store) {}

QCoro::Task<std::optional<MicQuestion>> DeviceMicCatalog::questionFor(AlignmentEngineKind kind) {
    if (provider_) provider_->refreshDevices();
    // An empty list means no question for the sweep kind, and no platform filter for the interface
    // kind.
    const QList<MicOption> platformOptions = co_await mics_.list();
    co_return isSweep(kind) ? amongMicrophones(platformOptions) : amongInterfaces(platformOptions);
}

std::optional<MicQuestion> DeviceMicCatalog::amongMicrophones(const QList<MicOption>& options) const {
    // One microphone or none leaves nothing to choose. Beyond this check the list is not empty, so
    // the preselected option has a value.
    if (options.size() < 2) return std::nullopt;
    const auto preselected = micToMeasureWith(options, store_.load());
    return MicQuestion{options, *preselected, recommendedMic(options)};
}

std::optional<MicQuestion> DeviceMicCatalog::amongInterfaces(const QList<MicOption>& platformOptions) const {
    if (!provider_) return std::nullopt;
    QList<MicOption> candidates;
    for (const AudioDevice& device : provider_->inputDevices()) {
        if (AudioDeviceService::looksLikeInternalInput(device.id, device.name)) continue;
        // When the platform lists options, an input must match one of its external ids to stay. An
        // empty list skips this test instead of rejecting every device.
        if (!platformOptions.isEmpty() &&
            std::none_of(platformOptions.begin(), platformOptions.end(), [&](const MicOption& o) {
                return o.placement == MicPlacement::external && o.id == device.id;
            }))
            continue;
        // Each candidate starts as number 1; micChoiceOrder() raises it for repeated names.
        candidates.append(MicOption{device.id, std::nullopt, MicPlacement::external, device.name, 1});
    }
    const QList<MicOption> options = micChoiceOrder(candidates);
    if (options.isEmpty()) return std::nullopt;
    const auto& selected = provider_->selectedInputDeviceId();
    const auto it = std::find_if(options.begin(), options.end(),
                                 [&](const MicOption& o) { return selected && o.id == *selected; });
    // A single interface that is already selected needs no question. A single one that is not
    // selected is still asked about, so that choose() can switch to it.
    if (options.size() == 1 && it != options.end()) return std::nullopt;
    // The current input is preselected, else the first in display order. No recommendation is
    // given for interfaces.
    return MicQuestion{options, it != options.end() ? *it : options.front(), std::nullopt};
}

void DeviceMicCatalog::choose(const MicOption& option, AlignmentEngineKind kind, const MicQuestion& question) {
    // Confirming the preselected option writes nothing, so the stored key changes only when the
    // user picks another one.
    if (isSweep(kind) && !(option == question.preselected)) store_.remember(option, question.options);
    if (!provider_) return;
    for (const AudioDevice& device : provider_->inputDevices())
        if (device.id == option.id) {
            provider_->selectInputKeepingSides(option.id);
            return;
        }
}

}  // namespace quorvalen
