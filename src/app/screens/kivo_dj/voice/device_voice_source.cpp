/*
 * Narrows the raw voice list of the channel down to the few voices the desk offers, and passes
 * phrases straight on to the same channel. voices fetches the list and runs it through four static
 * steps that filter, drop doubles and sort, then cuts it to the maximum. The steps keep no state,
 * and the channel is held by reference, so it must outlive the source.
 */
#include "screens/kivo_dj/voice/device_voice_source.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace quorvalen {

namespace {

const QString kGoogleEngine = QStringLiteral("com.google.android.tts");

// Local and network forms of one voice share a key: for the same engine, pt-br-x-afs-local and
// pt-br-x-afs-network both end in pt-br-x-afs. The engine is part of the key, so equal ids of
// different engines stay apart.
QString duplicateKey(const RawVoice& voice) {
    static const QRegularExpression ending(QStringLiteral("-(local|network)$"));
    QString id = voice.id;
    id.remove(ending);
    return voice.engine.value_or(QStringLiteral("null")) + QLatin1Char('|') + id;
}

}  // namespace

DeviceVoiceSource::DeviceVoiceSource(const DeviceVoiceChannel& channel, int mostVoices)
    : channel_(channel), mostVoices_(mostVoices) {}

QList<RawVoice> DeviceVoiceSource::usable(const QList<RawVoice>& voices) {
    QList<RawVoice> kept;
    for (const RawVoice& voice : voices) {
        // Accepts both spellings of the locale: pt_BR and pt-BR each become pt-br.
        const QString locale = QString(voice.locale).replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
        if (voice.installed && !voice.personal && locale == QLatin1String("pt-br")) kept.append(voice);
    }
    return kept;
}

QList<RawVoice> DeviceVoiceSource::dropAlias(const QList<RawVoice>& voices) {
    const bool hasLocal = std::any_of(voices.begin(), voices.end(), [](const RawVoice& v) {
        return v.engine == kGoogleEngine && v.id == QLatin1String("pt-br-x-afs-local");
    });
    // The alias goes only when the voice it doubles is in the list; otherwise it stays as a
    // choice.
    if (!hasLocal) return voices;
    QList<RawVoice> kept;
    for (const RawVoice& voice : voices)
        if (!(voice.engine == kGoogleEngine && voice.id == QLatin1String("pt-BR-language"))) kept.append(voice);
    return kept;
}

QList<RawVoice> DeviceVoiceSource::dropDuplicates(const QList<RawVoice>& voices) {
    // Local keys are gathered in a pass of their own, so a network twin is dropped even if it
    // comes before its local voice. Network voices without a local twin stay.
    QSet<QString> localKeys;
    for (const RawVoice& voice : voices)
        if (!voice.needsNetwork) localKeys.insert(duplicateKey(voice));
    QList<RawVoice> kept;
    for (const RawVoice& voice : voices)
        if (!voice.needsNetwork || !localKeys.contains(duplicateKey(voice))) kept.append(voice);
    return kept;
}

QList<RawVoice> DeviceVoiceSource::byQualityThenName(QList<RawVoice> voices) {
    // Stable, so voices equal in quality and name keep the order the device gave.
    std::stable_sort(voices.begin(), voices.end(), [](const RawVoice& a, const RawVoice& b) {
        if (a.quality != b.quality) return a.quality > b.quality;
        return a.name < b.name;
    });
    return voices;
}

QCoro::Task<QList<VoiceOption>> DeviceVoiceSource::voices() {
    auto listing = channel_.listVoices();
    const QList<RawVoice> raw = co_await std::move(listing);
    // usable must run first: a local voice that is not installed would otherwise remove its alias
    // or network twin and then vanish itself. The cut comes after the sort, so it drops the lowest
    // ranked.
    const QList<RawVoice> ordered = byQualityThenName(dropDuplicates(dropAlias(usable(raw))));
    QList<VoiceOption> options;
    for (const RawVoice& voice : ordered.mid(0, mostVoices_))
        options.append(VoiceOption{voice.id, voice.engine, voice.name, voice.gender, voice.quality, VoiceOrigin::device,
                                   voice.needsNetwork});
    co_return options;
}

QCoro::Task<VoiceAudio> DeviceVoiceSource::synthesize(QString text, VoiceOption voice, QString path) {
    auto speaking = channel_.synthesize(std::move(text), std::move(voice), std::move(path));
    co_return co_await std::move(speaking);
}

QCoro::Task<std::optional<int>> DeviceVoiceSource::textLimit() { co_return std::nullopt; }

}  // namespace quorvalen
