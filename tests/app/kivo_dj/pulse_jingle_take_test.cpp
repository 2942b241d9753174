// The built-in jingles played by the player plug-in into the PulseAudio null sink of test.sh,
// while a jingle take records the sink's monitor (the default input there).

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "jingle_rig.h"
#include "qt_audio_player.h"
#include "qt_audio_recorder.h"
#include "screens/kivo_dj/jingles/jingle_recorder.h"

namespace quorvalen {
namespace {

using namespace testing;

class PluginRecorders final : public platform::AudioRecorderFactory {
public:
    std::unique_ptr<platform::AudioRecorder> createRecorder() override {
        return std::make_unique<plugins::QtAudioRecorder>();
    }
};

TEST(PulseJingles, EachBuiltInSoundIsHeardInATake) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    plugins::preferFfmpegMediaBackend();
    LibraryRig rig;
    rig.open();
    PluginRecorders recorders;
    ListenableValue<bool> setRecording{false};
    QTemporaryDir temporary;
    JingleRecorder::Inputs inputs;
    inputs.library = rig.library;
    inputs.session = &rig.sound.session();
    inputs.setRecording = &setRecording;
    inputs.snapshots = rig.sound.stream;
    inputs.routes = &rig.sound.routes;
    inputs.recorders = &recorders;
    inputs.scheduler = &rig.sound.scheduler;
    inputs.temporaryDirectory = [&temporary] { return temporary.path(); };
    auto recorder = JingleRecorder::create(std::move(inputs));
    plugins::QtAudioPlayerFactory players;

    for (const char* key : {"sirene", "buzina", "chamada"}) {
        ASSERT_EQ(rig.run(recorder->start()), std::nullopt) << key;
        auto player = players.createPlayer();
        player->setVolume(1.0);
        std::optional<platform::AssetLoadResult> loaded;
        player->setAssetSource(QStringLiteral("assets/kivo_dj/vinhetas/%1.wav").arg(QLatin1String(key)),
                               [&](platform::AssetLoadResult r) { loaded = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 5000)) << key;
        ASSERT_EQ(loaded->outcome, platform::AssetLoadOutcome::loaded) << loaded->error.toStdString();
        bool played = false;
        bool ended = false;
        player->setPlayingChangedHandler([&](bool playing) { (playing ? played : ended) = true; });
        player->play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return played && ended; }, 8000)) << key << " did not play to its end";
        QTest::qWait(300);
        player->release();
        rig.run(finished(recorder->stop()));

        ASSERT_TRUE(recorder->take()) << key;
        EXPECT_EQ(recorder->take()->sampleRate(), 48000) << key;
        EXPECT_GT(recorder->take()->durationSeconds(), 1.0) << key;
        const auto peaks = recorder->peaks();
        ASSERT_FALSE(peaks.isEmpty()) << key;
        EXPECT_GT(*std::max_element(peaks.begin(), peaks.end()), 0.1) << key << " was not heard";
        rig.run(finished(recorder->discard()));
    }
    rig.run(finished(recorder->close()));
}

}  // namespace
}  // namespace quorvalen
