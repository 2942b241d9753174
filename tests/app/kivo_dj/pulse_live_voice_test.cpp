// A live-voice press over the recorder plug-in, capturing the PulseAudio monitor of test.sh.

#include <gtest/gtest.h>

#include <QTest>

#include "qt_audio_recorder.h"
#include "screens/kivo_dj/voice/record_live_mic_capture.h"
#include "sound_path_rig.h"

namespace quorvalen {
namespace {

using namespace testing;

// Follows one press from the recorder to the engine's controls. The first block to arrive there
// proves the path, and the release and close after it must both finish.
TEST(PulseLiveVoice, APressHandsMicrophoneBlocksToTheEngine) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    SoundPathRig rig;
    KivoLiveMicSession session(rig.session());
    RecordLiveMicCapture capture(std::make_unique<plugins::QtAudioRecorder>(), nullptr);
    auto voice = LiveVoice::create(capture, rig.engine, session, rig.scheduler);
    voice->press();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.controls.liveVoice().isEmpty(); }, 5000))
        << "failure " << liveVoiceFailureName(voice->failure()).toStdString();
    EXPECT_TRUE(voice->pressed());
    // Other notes may be logged as well, so the press notes are picked out by code. One press must
    // leave exactly one note, with its outcome at the end of the detail.
    QStringList details;
    for (const auto& note : rig.controls.notes())
        if (note.code == QLatin1String("live_voice_press")) details.append(note.detail);
    ASSERT_EQ(details.size(), 1);
    EXPECT_TRUE(details.first().endsWith(QStringLiteral("outcome=talking"))) << details.first().toStdString();
    EXPECT_GT(rig.controls.liveVoice().first().size(), 0);
    detach(voice->release(), "test");
    QTest::qWait(100);
    EXPECT_FALSE(voice->pressed());
    // Polled instead of waited for with a blocking call, so that events go on being handled while
    // the voice closes.
    QFuture<void> closing = voice->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isFinished(); }, 5000));
}

}  // namespace
}  // namespace quorvalen
