/*
 * Runs the espeak voice side against the real espeak-ng program, in real time. callSide() sends
 * one method call and keeps Qt's event loop turning until the reply is in, and phrase() packs the
 * arguments of a synthesis. Tests that need the program skip themselves where it is not installed;
 * the last one names a program path that does not exist and so runs anywhere. The cases cover the
 * voice list, the WAV files written, the error codes of refused calls and a cancel in the middle
 * of a phrase.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "screens/kivo_dj/voice/device_voice_channel.h"
#include "screens/kivo_dj/voice/device_voice_source.h"
#include "screens/kivo_dj/voice/espeak_voice_side.h"
#include "screens/kivo_dj/voice/voice_failure.h"
#include "sound_path_rig.h"
#include "support/virtual_scheduler.h"
#include "utils/wav_codec.h"

namespace quorvalen {
namespace {

// One call on the side, waited for in real time (the program runs on its own clock).
platform::MethodReply callSide(EspeakVoiceSide& side, const QString& method, const QVariant& arguments = {}) {
    // Stays empty until the reply callback fills it, which is also what ends the wait below.
    std::optional<platform::MethodReply> answer;
    side.invokeMethod(QString::fromLatin1(kKivoVoiceChannel), method, arguments,
                      [&](platform::MethodReply reply) { answer = std::move(reply); });
    QElapsedTimer clock;
    clock.start();
    // The 20 s limit lies above the 15 s timeout that phrase() sends, so the side has time to
    // report its own timeout first.
    while (!answer && clock.elapsed() < 20000) {
        // A reply may depend on events of this thread, so a plain sleep could keep it from ever
        // arriving.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // When time runs out the caller gets a default reply, and its checks then run on those default
    // values.
    return answer.value_or(platform::MethodReply{});
}

// Looks through the PATH; findExecutable() gives an empty string when nothing matches.
bool haveEspeak() { return !QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty(); }

// The argument map of a synthesize call. The path names the file to be written, and its folder
// must exist.
QVariantMap phrase(const QString& id, const QString& text, const QString& path) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("text"), text}, {QStringLiteral("path"), path},
            {QStringLiteral("timeoutMs"), 15000}};
}

TEST(EspeakVoiceSideTest, TheDeskFindsPortugueseSpanishAndEnglishVoicesAndAPortugueseOneOffered) {
    if (!haveEspeak()) GTEST_SKIP() << "no espeak-ng program";
    auto side = std::make_shared<EspeakVoiceSide>(nullptr);
    const platform::MethodReply reply = callSide(*side, QStringLiteral("listVoices"));
    ASSERT_EQ(reply.kind, platform::MethodReply::Kind::success) << reply.errorMessage.toStdString();
    QStringList locales;
    // This is the raw list as the side reports it, with Spanish and English in it, before the
    // voice source narrows it down.
    for (const QVariant& entry : reply.value.toList()) locales << RawVoice::fromMap(entry).locale;
    for (const char* locale : {"pt-BR", "es-ES", "en-US"}) EXPECT_TRUE(locales.contains(QLatin1String(locale))) << locale;
    EXPECT_FALSE(locales.contains(QStringLiteral("de-DE")));

    testing::VirtualScheduler scheduler;
    // From here the same side is asked through the app's own channel and source. The virtual
    // scheduler is not advanced, so the channel's 15 s do not run out while the program works in
    // real time.
    DeviceVoiceChannel channel(side, scheduler, Millis(15000));
    DeviceVoiceSource source(channel);
    auto voices = testing::begin(source.voices());
    QElapsedTimer clock;
    clock.start();
    while (!voices->done() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(voices->value.has_value()) << voices->error.value_or("not done");
    // At least three locales were listed above, but only the Portuguese voice is offered to the
    // user.
    ASSERT_EQ(voices->value->size(), 1);
    EXPECT_EQ(voices->value->first().id, QStringLiteral("pt-br"));
    EXPECT_EQ(voices->value->first().engine, QStringLiteral("espeak-ng"));
}

// The phrase is spoken as it is: one that looks like options or shell text is neither.
TEST(EspeakVoiceSideTest, APhraseBecomesAWavFileInEachLanguage) {
    if (!haveEspeak()) GTEST_SKIP() << "no espeak-ng program";
    QTemporaryDir folder;
    EspeakVoiceSide side(nullptr);
    const struct {
        const char* id;
        const char* text;
    } cases[] = {{"pt-br", "Boa noite, pista!"}, {"es", "Buenas noches"}, {"en-us", "--help; touch $(pwd)/hit `id`"}};
    // The third text holds an option, a semicolon, a command substitution and backticks. Each case
    // must give a playable file, and nothing in the text may be carried out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString path = folder.filePath(QString::fromLatin1(c.id) + QStringLiteral(".wav"));
        const platform::MethodReply reply =
            callSide(side, QStringLiteral("synthesize"), phrase(QString::fromLatin1(c.id), QString::fromUtf8(c.text), path));
        ASSERT_EQ(reply.kind, platform::MethodReply::Kind::success) << reply.errorMessage.toStdString();
        const QVariantMap map = reply.value.toMap();
        EXPECT_EQ(map.value(QStringLiteral("path")).toString(), path);
        EXPECT_EQ(map.value(QStringLiteral("sampleRate")).toInt(), 22050);
        EXPECT_EQ(map.value(QStringLiteral("channels")).toInt(), 1);
        // Well over a quarter second of speech.
        EXPECT_GT(map.value(QStringLiteral("frames")).toLongLong(), 22050 / 4);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // One channel of 16-bit samples takes two bytes a frame, so 22050 frames would need 44100
        // bytes of data.
        EXPECT_EQ(wavDataChunk(file.readAll())->size(), map.value(QStringLiteral("frames")).toLongLong() * 2);
    }
    // Had a shell run the text, touch would have left a file in the working directory; the next
    // line looks in the output folder too.
    EXPECT_FALSE(QFile::exists(QStringLiteral("hit")));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("hit"))));
}

TEST(EspeakVoiceSideTest, RefusalsCarryTheChannelCodes) {
    if (!haveEspeak()) GTEST_SKIP() << "no espeak-ng program";
    QTemporaryDir folder;
    EspeakVoiceSide side(nullptr);
    const QString path = folder.filePath(QStringLiteral("a.wav"));
    // A voice id that begins like a command-line option must be refused as an unknown voice and
    // not reach the program as an option.
    EXPECT_EQ(callSide(side, QStringLiteral("synthesize"), phrase(QStringLiteral("-w/etc/x"), QStringLiteral("a"), path)).errorCode,
              QStringLiteral("voiceMissing"));
    // The folder "no" was never created, so the file cannot be written there.
    EXPECT_EQ(callSide(side, QStringLiteral("synthesize"),
                       phrase(QStringLiteral("pt-br"), QStringLiteral("a"), folder.filePath(QStringLiteral("no/a.wav"))))
                  .errorCode,
              QStringLiteral("writeFailed"));

    // A long phrase is busy while it runs; a cancel ends it as cancelled.
    std::optional<platform::MethodReply> first;
    // The sentence of 20 characters is repeated 400 times, 8000 in all, to keep the program at
    // work while the next calls are made.
    side.invokeMethod(QString::fromLatin1(kKivoVoiceChannel), QStringLiteral("synthesize"),
                      phrase(QStringLiteral("pt-br"), QString(QStringLiteral("uma frase bem longa ")).repeated(400), path),
                      [&](platform::MethodReply reply) { first = std::move(reply); });
    // A second phrase is refused straight away and not queued behind the first.
    EXPECT_EQ(callSide(side, QStringLiteral("synthesize"), phrase(QStringLiteral("es"), QStringLiteral("b"), path)).errorCode,
              QStringLiteral("busy"));
    EXPECT_EQ(callSide(side, QStringLiteral("cancel")).kind, platform::MethodReply::Kind::success);
    // The cancelled call must have had its own answer by the time the cancel has been answered.
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->errorCode, QStringLiteral("cancelled"));
    EXPECT_EQ(callSide(side, QStringLiteral("synthesize"), phrase(QStringLiteral("es"), QStringLiteral("b"), path)).kind,
              platform::MethodReply::Kind::success)
        << "free again after the cancel";
}

// Without the program the desk has no voices (the panel then says so); other methods pass on.
TEST(EspeakVoiceSideTest, WithoutTheProgramThereAreNoVoices) {
    // The explicit path replaces the search for the program, so the result is the same whether or
    // not espeak-ng is installed.
    EspeakVoiceSide side(nullptr, QStringLiteral("/nonexistent/espeak-ng"));
    const platform::MethodReply reply = callSide(side, QStringLiteral("listVoices"));
    // A missing program counts as success with an empty list, not as an error.
    EXPECT_EQ(reply.kind, platform::MethodReply::Kind::success);
    EXPECT_TRUE(reply.value.toList().isEmpty());
    EXPECT_EQ(callSide(side, QStringLiteral("openVoiceSettings")).kind, platform::MethodReply::Kind::notImplemented);
}

}  // namespace
}  // namespace quorvalen
