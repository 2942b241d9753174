/*
 * Checks how voices and synthesized speech cross the method channel, from the raw maps of a
 * scripted native side to typed values or errors. DeviceVoiceChannel makes the calls and checks
 * the replies, and DeviceVoiceSource sits on top of it and filters and orders the list. Time is
 * virtual: a call without an answer stays pending until a test advances the scheduler. Errors are
 * compared as whole strings, so their wording is part of what is held fixed.
 */
#include <gtest/gtest.h>

#include "core/channels/method_channel_errors.h"
#include "screens/kivo_dj/voice/voice_failure.h"
#include "sound_path_rig.h"
#include "voice_rig.h"

namespace quorvalen {
namespace {

using namespace testing;

// Members are built in the order they are declared, so the scheduler and the channels must stand
// before the channel that takes them, and the channel before the source.
struct ChannelRig {
    VirtualScheduler scheduler;
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    ScriptedVoiceSide side;
    DeviceVoiceChannel channel{channels, scheduler, Millis(10000)};
    DeviceVoiceSource source{channel};

    explicit ChannelRig(bool nativeSide = true) {
        if (nativeSide) side.install(*channels);
    }
    // Gives a task up to five rounds of settling and due work without moving the clock. A call
    // that gets no answer therefore comes back unfinished, and the caller has to look at done() or
    // advance the time itself.
    template <typename T>
    std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task) {
        auto outcome = begin(std::move(task));
        for (int i = 0; i < 5 && !outcome->done(); ++i) {
            settle();
            scheduler.runDue();
        }
        return outcome;
    }
    // An error becomes an entry of the returned list, so a failed read shows its text in the
    // comparison instead of looking like an empty offer.
    QStringList offered(const QVariantList& voices) {
        side.voices = voices;
        auto outcome = run(source.voices());
        QStringList ids;
        if (outcome->error) ids.append(QString::fromStdString("error: " + *outcome->error));
        for (const VoiceOption& option : outcome->value.value_or(QList<VoiceOption>{})) ids.append(option.id);
        return ids;
    }
};

// The map comes in by value and insert replaces an existing key, so calls can be nested to
// override entries of a voiceMap.
QVariantMap with(QVariantMap map, const char* key, QVariant value) {
    map.insert(QLatin1String(key), std::move(value));
    return map;
}

TEST(DeviceVoiceSourceTest, OffersInstalledBrazilianVoicesBestFirstAtMostFour) {
    ChannelRig rig;
    // The language matches whatever its case or separator, so a, b and c stay. Another region (d),
    // no region (e), a voice not installed (f) and a personal one (g) each drop out.
    EXPECT_EQ(rig.offered({voiceMap("a", "A", "female", 400, "pt_BR"), voiceMap("b", "B", "female", 400, "PT-br"),
                           voiceMap("c", "C", "female", 400, "pt-BR"), voiceMap("d", "D", "female", 400, "pt-PT"),
                           voiceMap("e", "E", "female", 400, "pt"),
                           with(voiceMap("f", "F"), "installed", false), with(voiceMap("g", "G"), "personal", true)}),
              (QStringList{"a", "b", "c"}));
    // Beta comes in before Alfa, so their order in the result cannot stem from the input. The cut
    // comes after sorting: qualities 200 and 100 fall off behind 500, 400, 400 and 300.
    EXPECT_EQ(rig.offered({voiceMap("q300", "Zeta", "male", 300), voiceMap("q400b", "Beta", "male", 400),
                           voiceMap("q400a", "Alfa", "male", 400), voiceMap("q200", "Gama", "male", 200),
                           voiceMap("q500", "Omega", "male", 500), voiceMap("q100", "Delta", "male", 100)}),
              (QStringList{"q500", "q400a", "q400b", "q300"}))
        << "equal qualities stand in name order";
    EXPECT_EQ(rig.offered({}), QStringList{}) << "an empty list is no error";
    // An invalid QVariant stands for a null reply; offered() would replace it with a list, so it
    // is set on the side directly.
    rig.side.voices = QVariant();
    EXPECT_EQ(rig.run(rig.source.voices())->value, QList<VoiceOption>{}) << "no reply is an empty list";
}

TEST(DeviceVoiceSourceTest, DropsTheAliasAndNetworkTwinsOfLocalVoices) {
    const auto google = [](const char* id, bool network = false) {
        return with(with(voiceMap(QString::fromLatin1(id), QString::fromLatin1(id)), "engine", "com.google.android.tts"),
                    "needsNetwork", network);
    };
    ChannelRig rig;
    // The bare language alias stays when nothing else is offered, and gives way as soon as the
    // engine has a real local voice.
    EXPECT_EQ(rig.offered({google("pt-BR-language")}), QStringList{"pt-BR-language"});
    EXPECT_EQ(rig.offered({google("pt-BR-language"), google("pt-br-x-afs-local")}), QStringList{"pt-br-x-afs-local"});
    // A local twin counts with the "-local" ending and, in the next check, without any ending.
    EXPECT_EQ(rig.offered({google("x-net-network", true), google("x-net-local")}), QStringList{"x-net-local"});
    EXPECT_EQ(rig.offered({google("x-net-network", true), google("x-net")}), QStringList{"x-net"});
    EXPECT_EQ(rig.offered({google("x-net-network", true), voiceMap("x-net-local", "Other engine")}),
              (QStringList{"x-net-local", "x-net-network"}))
        << "a twin of another engine keeps the network voice";
}

TEST(DeviceVoiceSourceTest, ReadsEachEntryOfAVoiceOrFailsWithATypeError) {
    ChannelRig rig;
    // The outer quality 412.9 overrides the 0 given to voiceMap. The unknown gender word and the
    // null engine are both accepted, unlike the wrong types below.
    QVariantMap full = with(with(voiceMap("v", "Vera", "robot", 0), "quality", 412.9), "engine", QVariant());
    rig.side.voices = QVariantList{full};
    const auto read = rig.run(rig.channel.listVoices());
    ASSERT_TRUE(read->value) << read->error.value_or("");
    ASSERT_EQ(read->value->size(), 1);
    EXPECT_EQ(read->value->at(0).quality, 412) << "truncated towards zero";
    EXPECT_EQ(read->value->at(0).gender, VoiceGender::unknown);
    EXPECT_EQ(read->value->at(0).engine, std::nullopt);
    // Each round spoils one key of an otherwise complete voice, so the error must name that key.
    // Null fails for the id although the engine may be null.
    for (const auto& [key, value] : std::vector<std::pair<const char*, QVariant>>{
             {"id", QVariant()}, {"quality", QStringLiteral("400")}, {"installed", 1}, {"engine", 7}}) {
        SCOPED_TRACE(key);
        rig.side.voices = QVariantList{with(voiceMap("v", "Vera"), key, value)};
        const auto failed = rig.run(rig.channel.listVoices());
        ASSERT_TRUE(failed->error);
        EXPECT_NE(failed->error->find(std::string("\"") + key + "\""), std::string::npos) << *failed->error;
        EXPECT_EQ(failed->error->find("VoiceFailure"), std::string::npos) << "not turned into a voice failure";
    }
}

TEST(DeviceVoiceChannelTest, ChannelCodesBecomeVoiceFailuresOthersPassUnchanged) {
    const VoiceOption voice{"f1", QStringLiteral("tts"), "Ana", VoiceGender::female, 400, VoiceOrigin::device, false};
    const auto failureOf = [&](ChannelRig& rig) -> std::string {
        return rig.run(rig.channel.synthesize("Oi", voice, "/tmp/x.wav"))->error.value_or("<no error>");
    };
    struct Case {
        const char* code;
        const char* error;
    };
    // Codes match exactly, including their case: "voiceMissing" becomes a VoiceFailure, while
    // "VoiceMissing" and the unknown "disk_full" keep their own text.
    for (const Case& c : {Case{"voiceMissing", "VoiceFailure(voiceMissing, voiceMissing: )"},
                          Case{"textTooLong", "VoiceFailure(textTooLong, textTooLong: )"},
                          Case{"VoiceMissing", "VoiceMissing: "}, Case{"disk_full", "disk_full: "}}) {
        ChannelRig rig;
        rig.side.synthError = QString::fromLatin1(c.code);
        EXPECT_EQ(failureOf(rig), c.error) << c.code;
    }
    ChannelRig empty;
    empty.side.synthEmpty = true;
    EXPECT_EQ(failureOf(empty), "VoiceFailure(engineRefused)");

    ChannelRig noFrames;
    // Replaces the scripted handler with a reply that lacks just the frame count. A malformed
    // reply gives a plain error, not a VoiceFailure.
    noFrames.channels->setHandler(QString::fromLatin1(kKivoVoiceChannel), [](const QString&, const QVariant&) {
        return std::optional(FakeMethodChannels::success(QVariantMap{{"path", "/tmp/x.wav"}, {"sampleRate", 48000}, {"channels", 1}}));
    });
    EXPECT_EQ(failureOf(noFrames), "synthesize reply has no \"frames\" number");

    ChannelRig answered;
    const auto spoken = answered.run(answered.channel.synthesize("Oi", voice, "/tmp/voice-test.wav"));
    ASSERT_TRUE(spoken->value) << spoken->error.value_or("");
    EXPECT_EQ(*spoken->value, (VoiceAudio{"/tmp/voice-test.wav", "Oi", "f1"}));
    const QVariantMap sent = answered.channels->calls().back().arguments.toMap();
    EXPECT_EQ(sent.value("engine").toString(), "tts");
    // The native side is told the same 10000 ms that the rig gave the channel.
    EXPECT_EQ(sent.value("timeoutMs").toInt(), 10000);
    QFile::remove("/tmp/voice-test.wav");
}

TEST(DeviceVoiceChannelTest, ATimeOutFailsAsTimedOutAndAsksToCancel) {
    ChannelRig rig;
    rig.side.listSilent = true;
    auto listing = rig.run(rig.channel.listVoices());
    // One millisecond short of 2 x 10000, so the next step of 1 ms lands exactly on the limit.
    rig.scheduler.advance(Millis(19999));
    settle();
    EXPECT_FALSE(listing->done()) << "the list waits twice the call time-out";
    rig.scheduler.advance(Millis(1));
    settle();
    ASSERT_TRUE(listing->error);
    EXPECT_EQ(*listing->error, "VoiceFailure(timedOut, listVoices timed out after 20000 ms)");
    EXPECT_EQ(rig.channels->calls().back().method, "cancel");
}

TEST(DeviceVoiceChannelTest, WithoutANativeSideEveryCallFailsAtOnceWithTheMissingHandlerError) {
    ChannelRig rig(false);
    EXPECT_EQ(rig.run(rig.channel.listVoices())->error, "No implementation found for method listVoices on channel kivo_dj/voice");
    auto opened = beginVoid(rig.channel.openVoiceSettings());
    settle();
    EXPECT_EQ(opened->error, "No implementation found for method openVoiceSettings on channel kivo_dj/voice");
    // Calls are recorded even when no handler takes them.
    EXPECT_EQ(rig.channels->calls().back().arguments.toMap().value("engine"), QVariant()) << "the engine is always null";
}

TEST(VoiceValuesTest, TextFormsAndEquality) {
    const VoiceOption a{"f1", std::nullopt, "Ana", VoiceGender::female, 400, VoiceOrigin::device, false};
    VoiceOption b = a;
    EXPECT_EQ(a.toString(), "VoiceOption(f1, Ana, device)");
    EXPECT_EQ(qHash(a), qHash(b));
    b.needsNetwork = true;
    EXPECT_NE(a, b);
    b = a;
    // QString() is a null string inside a filled optional, which differs from nullopt.
    b.engine = QString();
    EXPECT_NE(a, b) << "an empty engine is not no engine";
    EXPECT_STREQ(VoiceFailure(VoiceFailureReason::keepFailed).what(), "VoiceFailure(keepFailed)");
    EXPECT_EQ(DeviceVoiceChannel::reasonOf("timedOut"), VoiceFailureReason::timedOut);
    // keepFailed arises when a jingle is kept, not in the channel, so no channel code maps to it.
    EXPECT_EQ(DeviceVoiceChannel::reasonOf("keepFailed"), std::nullopt) << "only the seven channel codes";
}

}  // namespace
}  // namespace quorvalen
