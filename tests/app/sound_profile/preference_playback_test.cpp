/*
 * Checks the service that plays comparison clips: it copies a clip from the asset bundle into a
 * cache file and has a player load that copy. Operations run one after another on a chain, and a
 * failed attempt is repeated once with a new player before the caller gets an error. The fake
 * players share one state object, where tests read loads, seeks and stops and set the outcome of a
 * load beforehand. Errors during playback travel the other way, through errorHandler to the
 * playbackFailed signal.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/assets/asset_bundle.h"
#include "l10n/app_localizations.h"
#include "screens/device_control/models/protocol_errors.h"
#include "screens/sound_profile/services/preference_playback_service.h"
#include "support/fake_audio_plugins.h"
#include "support/run_task.h"

using namespace quorvalen;
using quorvalen::testing::runTask;

namespace {

const QString kClipA = "assets/audio/music/jazz/bass__plus_6.mp3";
const QString kClipB = "assets/audio/music/jazz/bass__minus_6.mp3";

// Turns the end of a task into a flag that can be polled. The task is taken by value so that the
// coroutine frame owns it; done is a reference and must outlive the wait.
QCoro::Task<void> markWhenDone(QCoro::Task<void> task, bool& done) {
    co_await std::move(task);
    done = true;
}

struct PlaybackFixture : ::testing::Test {
    QTemporaryDir bundleDir;
    QTemporaryDir tempDir;
    std::shared_ptr<quorvalen::testing::FakePlayerFactory> players =
        std::make_shared<quorvalen::testing::FakePlayerFactory>();
    // Declared before service, so it is destroyed after it.
    std::unique_ptr<AssetBundle> bundle;
    std::unique_ptr<PreferencePlaybackService> service;

    void SetUp() override {
        for (const QString& clip : {kClipA, kClipB}) {
            const QString path = bundleDir.filePath(clip);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Each file holds its own bundle path, so the content of a cached copy tells which
            // clip was copied. The QFile closes at the end of the loop body, before anything reads
            // it.
            file.write(clip.toUtf8());
        }
        bundle = std::make_unique<AssetBundle>(QStringList{bundleDir.path()});
        service = std::make_unique<PreferencePlaybackService>(players, *bundle, tempDir.path());
    }
    QString cached(const QString& clip) const {
        return service->cacheDirectoryPath() + QDir::separator() + PreferencePlaybackService::cachedFileName(clip);
    }
    auto& state() { return *players->state; }
};

}  // namespace

TEST(PreferencePlayback, StartPositionFollowsThePlayingClip) {
    struct Case {
        std::optional<QString> loaded;
        qint64 position;
        bool playing;
        qint64 start;
    };
    // The clip asked for is kClipB in each row. Only the first carries the place over, because a
    // different clip is playing at 2500. The same clip again, a stopped clip and no clip at all
    // start at 0.
    const Case cases[] = {{kClipA, 2500, true, 2500}, {kClipB, 2500, true, 0}, {kClipA, 2500, false, 0},
                          {std::nullopt, 0, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PreferencePlaybackService::startPositionFor(c.loaded, c.position, c.playing, kClipB), c.start);
    EXPECT_EQ(PreferencePlaybackService::cachedFileName(kClipA), "assets_audio_music_jazz_bass__plus_6.mp3");
    // Both kinds of slash and the colon turn into underscores, which keeps the cache one flat
    // directory.
    EXPECT_EQ(PreferencePlaybackService::cachedFileName("a\\b:c/d.mp3"), "a_b_c_d.mp3");
}

TEST_F(PlaybackFixture, SwitchingWhilePlayingKeepsThePlaceAndAStopRestarts) {
    runTask(service->playAsset(kClipA));
    EXPECT_EQ(state().loads, std::vector<QString>{cached(kClipA)});
    EXPECT_TRUE(state().loop);
    EXPECT_TRUE(state().playing);
    EXPECT_EQ(state().seekTargets.back(), 0);
    QFile copy(cached(kClipA));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), kClipA.toUtf8());

    // The place is set by hand. The service has to pick it up from the playing clip before it
    // switches to the next one.
    state().position = 2345;
    const int players = state().created;
    runTask(service->playAsset(kClipB));
    EXPECT_EQ(state().seekTargets.back(), 2345);
    EXPECT_EQ(state().loads.back(), cached(kClipB));
    EXPECT_EQ(service->loadedAsset(), kClipB);
    // Switching clips makes one new player rather than loading into the old one.
    EXPECT_EQ(state().created, players + 1);

    runTask(service->stop());
    EXPECT_FALSE(state().playing);
    runTask(service->playAsset(kClipA));
    // Clip B was still loaded but no longer playing, so its place is not carried over.
    EXPECT_EQ(state().seekTargets.back(), 0);

    // The loaded clip again: from the start, no new load nor player.
    state().position = 900;
    const auto loads = state().loads.size();
    runTask(service->playAsset(kClipA));
    EXPECT_EQ(state().seekTargets.back(), 0);
    EXPECT_EQ(state().loads.size(), loads);
    // One player for B and one for A after the stop; the repeat of A added none.
    EXPECT_EQ(state().created, players + 2);
}

TEST_F(PlaybackFixture, DeletedCacheFileIsCopiedAgainAndPlaybackErrorsForceAReload) {
    runTask(service->playAsset(kClipA));
    runTask(service->playAsset(kClipB));
    // B is the loaded clip by now, so playing A has to take the loading path, where the missing
    // copy is noticed.
    ASSERT_TRUE(QFile::remove(cached(kClipA)));
    runTask(service->playAsset(kClipA));
    EXPECT_TRUE(QFile::exists(cached(kClipA)));

    ASSERT_TRUE(state().errorHandler);
    state().errorHandler({platform::PlayerFailure::deviceLost, "device lost"});
    // The error must make the service forget its clip. Otherwise the next call for the same clip
    // would take the shortcut of seeking to the start, and no new load would follow.
    EXPECT_FALSE(service->loadedAsset());
    const auto loads = state().loads.size();
    runTask(service->playAsset(kClipA));
    EXPECT_EQ(state().loads.size(), loads + 1);
}

// What the screen toasts after a playing clip stopped: a missing or lost output device in the user's language,
// any other failure in the player's words.
TEST_F(PlaybackFixture, APlaybackErrorIsToldInTheUsersLanguage) {
    struct Case {
        AppLocale locale;
        platform::PlayerFailure failure;
        const char* told;
    };
    const Case cases[] = {
        {AppLocale::english(), platform::PlayerFailure::deviceLost, "The audio output device went away"},
        {AppLocale::spanish(), platform::PlayerFailure::deviceLost, "El dispositivo de salida de audio se desconectó"},
        {AppLocale::brazilianPortuguese(), platform::PlayerFailure::deviceLost,
         "O dispositivo de saída de áudio se desconectou"},
        {AppLocale::english(), platform::PlayerFailure::noDevice, "No audio output device"},
        {AppLocale::spanish(), platform::PlayerFailure::noDevice, "No hay ningún dispositivo de salida de audio"},
        {AppLocale::brazilianPortuguese(), platform::PlayerFailure::noDevice, "Nenhum dispositivo de saída de áudio"},
        {AppLocale::brazilianPortuguese(), platform::PlayerFailure::other, "decoder said no"},
    };
    QStringList told;
    QObject::connect(service.get(), &PreferencePlaybackService::playbackFailed, [&](const QString& e) { told << e; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.toString().toStdString());
        syncActiveLocale(c.locale);
        runTask(service->playAsset(kClipA));
        ASSERT_TRUE(state().errorHandler);
        // Drops whatever was told while the clip started, so the comparison below demands exactly
        // one message for this error.
        told.clear();
        // The same player text goes with each failure, so a localized row fails if that text leaks
        // into the message.
        state().errorHandler({c.failure, QStringLiteral("decoder said no")});
        EXPECT_EQ(told, QStringList{QString::fromUtf8(c.told)});
        EXPECT_FALSE(service->loadedAsset()) << "the clip is loaded anew next time";
    }
    // The active locale is shared by the whole process; without this the last row's Portuguese
    // would reach later tests.
    clearActiveLocaleCache();
}

TEST_F(PlaybackFixture, MissingClipFailsBothAttemptsWithTheBundleError) {
    const QString missing = "assets/audio/music/jazz/treble__plus_6.mp3";
    try {
        runTask(service->playAsset(missing));
        FAIL() << "a missing clip played";
    } catch (const StateError& error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(text.startsWith("Could not play asset \"" + missing + "\": Asset not found in bundle: " + missing))
            << text.toStdString();
    }
    // The missing file ends each attempt before anything is loaded, yet each of the two attempts
    // has made its player.
    EXPECT_TRUE(state().loads.empty());
    EXPECT_EQ(state().created, 2);
    // The chain goes on.
    runTask(service->playAsset(kClipA));
    EXPECT_TRUE(state().playing);
}

TEST_F(PlaybackFixture, FailedLoadIsRetriedWithAFreshPlayer) {
    // An outcome serves one load. With a single failure listed, the second attempt falls back to
    // the fake's normal success.
    state().loadOutcomes = {{platform::AssetLoadOutcome::failed, "bad header"}};
    runTask(service->playAsset(kClipA));
    EXPECT_EQ(state().loads.size(), 2u);
    EXPECT_TRUE(state().playing);
    // Two failures use up both attempts. The error names the last one, so the text below ends in
    // "still bad" and not in "bad header".
    state().loadOutcomes = {{platform::AssetLoadOutcome::failed, "bad header"},
                            {platform::AssetLoadOutcome::failed, "still bad"}};
    try {
        runTask(service->playAsset(kClipB));
        FAIL();
    } catch (const StateError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "Could not play asset \"" + kClipB + "\": still bad");
    }
}

TEST_F(PlaybackFixture, QueuedOperationsRunInOrderAndNothingAfterDispose) {
    // The load now hangs until pendingLoad is called, which keeps the first operation at the head
    // of the chain.
    state().deferLoad = true;
    bool firstDone = false, stopDone = false;
    auto first = markWhenDone(service->playAsset(kClipA), firstDone);
    auto stop = markWhenDone(service->stop(), stopDone);
    QCoreApplication::processEvents();
    EXPECT_FALSE(firstDone);
    EXPECT_FALSE(stopDone);
    // The stop must wait behind the load. If it overtook it, the clip would start afterwards and
    // go on playing.
    EXPECT_EQ(state().stops, 0);
    state().deferLoad = false;
    state().pendingLoad({});
    // Resuming the chain can take several turns of the event loop. The limit of 20 turns a hang
    // into a failed expectation.
    for (int i = 0; i < 20 && !stopDone; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(stopDone);
    EXPECT_FALSE(state().playing);

    service->dispose();
    const int created = state().created;
    // After dispose a call ends quietly: it makes no player and throws nothing, as an error would
    // come out of runTask.
    runTask(service->playAsset(kClipB));
    EXPECT_EQ(state().created, created);
    EXPECT_FALSE(state().playing);
}
