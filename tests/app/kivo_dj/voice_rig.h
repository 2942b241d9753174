/*
 * Stands in for a phone's speech engine so that the voice composer can be tested without a device.
 * Calls made through the fake method channels reach a scripted side, which answers with a voice
 * list, a written WAV file, an error or no reply at all. The rig joins that side to the jingle
 * library, the engine double and one shared scheduler, and nothing moves on until a test pumps it.
 * Tests set the script's fields first, then run composer operations and look at the recorded
 * calls, the spoken texts and the playing jingles.
 */
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QVariantMap>
#include <cmath>
#include <vector>

#include "core/storage/preference_store.h"
#include "jingle_rig.h"
#include "screens/kivo_dj/voice/device_voice_channel.h"
#include "screens/kivo_dj/voice/device_voice_source.h"
#include "screens/kivo_dj/voice/voice_composer.h"
#include "support/fake_method_channels.h"
#include "utils/wav_codec.h"

namespace quorvalen::testing {

inline QVariantMap voiceMap(const QString& id, const QString& name, const QString& gender = QStringLiteral("female"),
                            int quality = 400, const QString& locale = QStringLiteral("pt-BR")) {
    return {{"id", id},          {"engine", QStringLiteral("tts.engine")}, {"name", name},
            {"locale", locale},  {"gender", gender},                       {"quality", quality},
            {"needsNetwork", false}, {"installed", true},                  {"personal", false}};
}

// The native side of "kivo_dj/voice" as a test plays it: a voice list, WAV files written at the
// asked path, channel codes and silence.
struct ScriptedVoiceSide {
    QVariant voices;  // the listVoices reply
    std::optional<QString> listError;
    bool listSilent = false;
    std::optional<QString> synthError;
    bool synthSilent = false;
    bool synthEmpty = false;
    // Runs inside the synthesize call, after the text is recorded and before the reply is chosen,
    // so a test can act in the middle of a synthesis or still change which reply it gets.
    std::function<void()> whileSynthesizing;
    std::optional<QString> settingsError;
    int syntheses = 0;
    QStringList spoken;

    void install(FakeMethodChannels& channels) {
        // The handler keeps a pointer to this object, so the object must stay at the same address
        // while the channel can still call it.
        channels.setHandler(QString::fromLatin1(kKivoVoiceChannel),
                            [this](const QString& method, const QVariant& arguments) -> std::optional<platform::MethodReply> {
                                return answer(method, arguments.toMap());
                            });
    }

    std::optional<platform::MethodReply> answer(const QString& method, const QVariantMap& arguments) {
        if (method == QLatin1String("listVoices")) {
            // Silence wins over an error when both are set; the synthesize branch keeps the same
            // order.
            if (listSilent) return std::nullopt;
            if (listError) return FakeMethodChannels::error(*listError);
            return FakeMethodChannels::success(voices);
        }
        if (method == QLatin1String("synthesize")) {
            // Counted and recorded before the outcome is chosen, so silent, failed and empty
            // syntheses show up in the counters too.
            ++syntheses;
            spoken.append(arguments.value("text").toString());
            if (whileSynthesizing) whileSynthesizing();
            if (synthSilent) return std::nullopt;
            if (synthError) return FakeMethodChannels::error(*synthError);
            if (synthEmpty) return FakeMethodChannels::success(QVariant());
            const QString path = arguments.value("path").toString();
            // 4800 samples at 48000 Hz make a tenth of a second of a quiet sine tone, and the
            // reply below reports the same 4800 frames.
            std::vector<float> tone(4800);
            for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.3 * std::sin(double(i) * 0.05));
            write(path, *buildWavBytes(48000, tone));
            return FakeMethodChannels::success(
                QVariantMap{{"path", path}, {"sampleRate", 48000}, {"channels", 1}, {"frames", 4800}});
        }
        if (method == QLatin1String("openVoiceSettings")) {
            if (settingsError) return FakeMethodChannels::error(*settingsError);
            return FakeMethodChannels::success(QVariant());
        }
        return FakeMethodChannels::success(QVariant());
    }
};

// The composer over the real jingle library on the engine double and a scripted native side.
struct VoiceRig {
    // Members are built in this order: the preferences need the temporary folder, and the channel
    // needs both the fake channels and the scheduler inside the jingle rig. Moving one above what
    // it uses would read an unbuilt member.
    LibraryRig jingles;
    QTemporaryDir temporary;
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    ScriptedVoiceSide side;
    std::shared_ptr<PreferenceStore> preferences =
        std::make_shared<PreferenceStore>(temporary.filePath(QStringLiteral("prefs.json")));
    DeviceVoiceChannel channel{channels, jingles.sound.scheduler, Millis(10000)};
    std::shared_ptr<VoiceComposer> composer;

    explicit VoiceRig(bool nativeSide = true) {
        // Without the native side no handler is installed, while the rest of the rig is set up
        // just the same.
        if (nativeSide) side.install(*channels);
        side.voices = QVariantList{voiceMap("f1", "Ana"), voiceMap("m1", "Bruno", "male", 300)};
        jingles.open();
        // Work files 0 to 11 are announced to the engine double as loading with 4800 frames, the
        // length the scripted synthesis writes.
        for (int n = 0; n < 12; ++n)
            jingles.sound.controls.setJingleFile(workFile(n), JingleLoadOutcome::loaded(4800));
        for (int n = 1; n < 6; ++n)
            jingles.loads(QStringLiteral("user/voice-") + jingles.idOf(n) + QStringLiteral(".wav"), 4800);
        VoiceComposer::Inputs inputs;
        inputs.source = std::make_shared<DeviceVoiceSource>(channel);
        inputs.jingles = std::make_shared<LibraryVoiceJingles>(jingles.library, jingles.sound.engine);
        // The composer gets a pointer into the engine double and a callback holding this rig, so
        // both must outlive it; the composer is declared last and therefore destroyed first.
        inputs.panicTaps = &jingles.sound.engine.panicTapCount();
        inputs.cancel = [this] { return channel.cancel(); };
        inputs.scheduler = &jingles.sound.scheduler;
        inputs.temporaryFolder = temporary.path();
        inputs.preferences = preferences;
        composer = VoiceComposer::create(std::move(inputs));
    }
    ~VoiceRig() {
        // Closing starts while all members are still alive, and the pump gives it a turn before
        // they are torn down.
        QFuture<void> closing = composer->close();
        pump();
    }

    QString workFile(int n) const {
        return temporary.filePath(QStringLiteral("kivo_dj_voz/%1.wav").arg(n));
    }
    void pump() { jingles.pump(); }
    // Runs the operation until it ends; its error, if any.
    std::optional<std::string> run(QCoro::Task<void> task) {
        auto done = beginVoid(std::move(task));
        // Bounded to 30 pumps, so an operation waiting on a silent native side ends in the "<still
        // running>" text instead of hanging the test.
        for (int i = 0; i < 30 && !done->done; ++i) pump();
        return done->done ? done->error : std::optional<std::string>("<still running>");
    }
    void open() { run(composer->open()); }
    void say(const QString& text) {
        composer->setText(text);
        // The error is dropped here; a test that needs it passes the task to run itself.
        run(composer->playOnSound());
    }
    QStringList methods() const {
        QStringList out;
        for (const auto& call : channels->calls()) out.append(call.method);
        return out;
    }
    QStringList playing() { return jingles.sound.engine.readSnapshot().jingles.playing; }
};

}  // namespace quorvalen::testing
