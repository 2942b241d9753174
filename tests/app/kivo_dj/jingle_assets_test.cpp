/*
 * Runs the jingle asset tool as a child process into two separate folders, then compares and
 * inspects the three WAV files it wrote. The helpers report failure by value, so the test asserts
 * on each step before it relies on the output.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "screens/kivo_dj/jingles/jingle_wav.h"

namespace quorvalen {
namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array; the test checks for that first, since two missing
    // files would compare equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool runTool(const QString& folder) {
    QProcess tool;
    tool.start(QStringLiteral(JINGLE_ASSETS_TOOL), {folder});
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

TEST(JingleAssetsTest, TwoRunsWriteTheSameShortFadedMonoSounds) {
    QTemporaryDir first, second;
    ASSERT_TRUE(runTool(first.path()));
    // The test does not create this subfolder, so the tool has to make it.
    ASSERT_TRUE(runTool(second.path() + QStringLiteral("/nested")));
    for (const char* name : {"sirene.wav", "buzina.wav", "chamada.wav"}) {
        const QByteArray bytes = contentsOf(first.filePath(QLatin1String(name)));
        ASSERT_FALSE(bytes.isEmpty()) << name;
        EXPECT_EQ(bytes, contentsOf(second.path() + QStringLiteral("/nested/") + QLatin1String(name))) << name;
        const JingleWav sound = JingleWav::fromBytes(bytes);
        EXPECT_EQ(sound.sampleRate(), 48000) << name;
        EXPECT_GT(sound.durationSeconds(), 0.5) << name;
        EXPECT_LT(sound.durationSeconds(), 3.0) << name;
        const auto peaks = sound.peaks();
        EXPECT_GT(*std::max_element(peaks.begin(), peaks.end()), 0.5) << name;
        // The first and last millisecond stay quiet: no click at either edge.
        const auto* pcm = reinterpret_cast<const qint16*>(sound.pcm().constData());
        const qint64 n = sound.sampleCount();
        // At 48000 Hz, 48 samples last one millisecond; n - 1 - i walks back from the final
        // sample.
        for (qint64 i = 0; i < 48; ++i) {
            EXPECT_LT(std::abs(pcm[i]), 1500) << name << " sample " << i;
            EXPECT_LT(std::abs(pcm[n - 1 - i]), 1500) << name << " sample " << n - 1 - i;
        }
    }
}

}  // namespace
}  // namespace quorvalen
