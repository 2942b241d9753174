/*
 * Tests the video player plugin against real decoding, then the stage card that shows a clip over
 * its poster. A player goes through initialize, play and dispose in that order, and a step taken
 * too early or too late answers with an error text. The card tests mix two clocks: the card's
 * scheduler is virtual and moves by advance(), while the decoder runs in real time, so both have
 * to be driven.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "platform/plugin_registry.h"
#include "qt_audio_player.h"
#include "qt_video_player.h"
#include "screens/initial/stage/stage_card.h"
#include "screens/initial/stage/stage_preview.h"
#include "stage_rig.h"
#include "support/log_capture.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"
#include "video_player_plugin.h"

namespace quorvalen {
namespace {

using plugins::QtVideoPlayer;
using plugins::QtVideoPlayerFactory;

// The clips the build writes beside the test executable, under data/.
constexpr auto kClip = "assets/video/stage/alinhar.mp4";

// Blocks in a nested event loop until the task ends, so frames and other queued events may be
// handled meanwhile. A result of std::nullopt means success.
platform::VideoStepError run(QCoro::Task<platform::VideoStepError> task) { return QCoro::waitFor(std::move(task)); }

// Decoding runs in real time: waits up to the limit for the condition.
bool within(int ms, const std::function<bool()>& condition) { return QTest::qWaitFor(condition, ms); }

// The share of pixels of two pictures of one size that differ clearly.
double differingShare(const QImage& a, const QImage& b) {
    // One known 32-bit format lets the scan lines be read as QRgb values. The loops take their
    // bounds from the first picture, so the second must be at least as large.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            const int d = std::abs(qRed(p[column]) - qRed(q[column])) + std::abs(qGreen(p[column]) - qGreen(q[column])) +
                          std::abs(qBlue(p[column]) - qBlue(q[column]));
            // The three colour distances are summed and alpha is left out: 8 on each channel gives
            // 24 and does not count, while 9, 8 and 8 give 25 and do.
            if (d > 24) ++differing;
        }
    }
    return double(differing) / double(x.width() * x.height());
}

// An asset folder holding a file under the clip's name that is no clip.
struct BrokenClipFolder {
    // Removes the folder when the struct goes, so it has to outlive the players that read from it.
    QTemporaryDir dir;
    explicit BrokenClipFolder(const QString& asset) {
        QDir(dir.path()).mkpath(QFileInfo(asset).path());
        QFile file(QDir(dir.path()).filePath(asset));
        // The file exists but holds one repeated filler byte, so a player fails on the content and
        // not on a missing file.
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(4096, '\x5a'));
    }
};

// The factory member is built before SetUp runs, so the backend is chosen after the factory exists
// but before a test body creates a player.
class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { plugins::preferFfmpegMediaBackend(); }
    QtVideoPlayerFactory factory;  // the data folder beside the executable
};

TEST_F(VideoPlayerTest, RegistrationFillsItsSlotOnly) {
    struct Registrar : platform::PluginRegistrar {
        platform::PluginRegistry entries;
        platform::PluginRegistry& registry() override { return entries; }
    } registrar;
    registerVideoPlayerPlugin(registrar);
    ASSERT_TRUE(registrar.entries.videoPlayer);
    EXPECT_TRUE(registrar.entries.videoPlayer->createPlayer(kClip));
    EXPECT_FALSE(registrar.entries.audioPlayer);
}

TEST_F(VideoPlayerTest, PlaysTheGeneratedClipLoopedAndMuted) {
    std::unique_ptr<platform::VideoPlayer> made = factory.createPlayer(kClip);
    auto& player = static_cast<QtVideoPlayer&>(*made);
    int frames = 0;
    // Set before initialize so that the count starts with the first frame; the later comparison
    // with frameCount() depends on it.
    player.setFrameHandler([&] { ++frames; });
    EXPECT_EQ(player.videoSize(), QSize());
    ASSERT_EQ(run(player.initialize()), std::nullopt);
    EXPECT_EQ(run(player.setLooping(true)), std::nullopt);
    EXPECT_EQ(run(player.setVolume(0)), std::nullopt);
    ASSERT_EQ(run(player.play()), std::nullopt);
    ASSERT_TRUE(within(10000, [&] { return frames >= 12; })) << "frames: " << frames;
    EXPECT_EQ(player.videoSize(), QSize(640, 480));
    EXPECT_EQ(player.frameCount(), frames);

    // The frame fills the box it is painted into.
    QImage box(320, 240, QImage::Format_ARGB32_Premultiplied);
    // Black marks what the painting left alone. The box has the clip's 4:3 shape, so even the
    // corner pixel at 4, 4 must get a colour of the picture.
    box.fill(Qt::black);
    QPainter painter(&box);
    player.paint(painter, QRectF(0, 0, 320, 240));
    painter.end();
    EXPECT_NE(box.pixel(160, 120), qRgb(0, 0, 0));
    EXPECT_NE(box.pixel(4, 4), qRgb(0, 0, 0));

    // The clip lasts four seconds (96 frames); frames still arrive after its end. The limits only bound a slow
    // decoder (the instrumented build on a busy machine decodes a few frames a second): more frames than the clip
    // holds is what shows it looped.
    ASSERT_TRUE(within(45000, [&] { return frames >= 4 * 24 + 12; })) << "frames: " << frames;
    // By now at least 108 frames have come, 12 more than the 96 the clip holds. More than six
    // further ones show that playback goes on.
    const int before = frames;
    EXPECT_TRUE(within(10000, [&] { return frames > before + 6; }));

    EXPECT_EQ(run(player.dispose()), std::nullopt);
    // At 24 frames a second, 200 ms would bring four or five more frames if decoding still reached
    // the handler.
    const int disposedAt = frames;
    QTest::qWait(200);
    EXPECT_EQ(frames, disposedAt);
    EXPECT_EQ(run(player.play()), "the player was disposed");
}

TEST_F(VideoPlayerTest, EveryFailingStepGivesItsText) {
    BrokenClipFolder folder("assets/video/stage/broken.mp4");
    QtVideoPlayerFactory local({folder.dir.path()});

    struct Case {
        const char* name;
        QString asset;
        std::optional<QString> error;  // none: any text
    };
    const Case cases[] = {
        {"missing", "assets/video/stage/none.mp4", QString("Asset not found: assets/video/stage/none.mp4")},
        {"outside the assets", "../secret.mp4", QString("Asset not found: ../secret.mp4")},
        {"not a clip", "assets/video/stage/broken.mp4", std::nullopt},
    };
    for (const Case& c : cases) {
        auto player = local.createPlayer(c.asset);
        const platform::VideoStepError error = run(player->initialize());
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_FALSE(error->isEmpty()) << c.name;
        if (c.error) {
            EXPECT_EQ(*error, *c.error) << c.name;
        }
        EXPECT_EQ(player->videoSize(), QSize()) << c.name;
        // Nothing to play after a failed start.
        EXPECT_EQ(run(player->play()), "the player is not initialised") << c.name;
        EXPECT_EQ(run(player->dispose()), std::nullopt) << c.name;
    }
}

TEST_F(VideoPlayerTest, DisposingWhileLoadingEndsTheLoad) {
    std::unique_ptr<platform::VideoPlayer> player = factory.createPlayer(kClip);
    // A QCoro task starts running when it is called, so the load is under way before dispose().
    // The task is kept and awaited afterwards to see how it ended.
    QCoro::Task<platform::VideoStepError> loading = player->initialize();
    EXPECT_EQ(run(player->dispose()), std::nullopt);
    EXPECT_EQ(run(std::move(loading)), "the player was disposed");
    EXPECT_EQ(player->videoSize(), QSize());
}

// Holds a stage card with its own virtual clock. The scheduler and preview are declared first
// because the card is built on them and must be destroyed before them. The factory is kept as a
// plain pointer, which may be null, and has to outlive the rig.
struct LoopCardRig {
    testing::VirtualScheduler scheduler;
    StagePreview preview{scheduler, StageEntryKind::alignment};
    StageCard card;
    explicit LoopCardRig(platform::VideoPlayerFactory* players)
        : card(scheduler, &preview,
               [players](const QString& asset) { return StageCard::buildLoopController(players, asset); }) {}

    void start(bool loopsAllowed) {
        StageCard::Inputs in;
        in.entry = testing::homeEntries()[0];
        in.size = QSizeF(640, 450);
        in.front = true;
        in.label = in.entry.title;
        in.loopsAllowed = loopsAllowed;
        card.setInputs(in);
        scheduler.advance(Millis(400));
    }
};

TEST_F(VideoPlayerTest, TheFrontCardPlaysItsLoopOverThePoster) {
    initStageAssets();
    LoopCardRig still(&factory);
    // With loops not allowed the card shows its art alone, which gives a reference picture for the
    // comparison, made with the same card size.
    still.start(false);
    EXPECT_FALSE(still.card.hasLoop());
    const QImage poster = still.card.picture();

    LoopCardRig rig(&factory);
    rig.start(true);
    ASSERT_TRUE(rig.card.hasLoop());
    ASSERT_TRUE(within(10000, [&] { return rig.card.loopShowing(); }));
    rig.scheduler.advance(Millis(600));  // the fade-in
    // The scene moves on the card, away from its poster.
    QTest::qWait(1000);
    const QImage playing = rig.card.picture();
    QTest::qWait(1000);
    const QImage later = rig.card.picture();
    // More than one pixel in a hundred must differ. The first check tells the clip from the
    // poster, the second a moving clip from a frozen frame.
    EXPECT_GT(differingShare(playing, poster), 0.01);
    EXPECT_GT(differingShare(later, playing), 0.01);
    EXPECT_TRUE(testing::saveScreenshot(QPixmap::fromImage(playing), "home_stage_card_loop"));
    // Leaving the front stops the loop at once.
    StageCard::Inputs side = rig.card.inputs();
    side.front = false;
    rig.card.setInputs(side);
    // No time passes after setInputs(), so the loop must be gone by the time that call returns.
    EXPECT_FALSE(rig.card.hasLoop());
}

TEST_F(VideoPlayerTest, ACardWhoseClipCannotPlayKeepsItsPoster) {
    initStageAssets();
    BrokenClipFolder folder(kClip);
    QtVideoPlayerFactory local({folder.dir.path()});
    testing::LogCapture capture;
    LoopCardRig rig(&local);
    rig.start(true);
    ASSERT_TRUE(within(10000, [&] { return rig.card.loopFailed(); }));
    EXPECT_FALSE(rig.card.hasLoop());
    EXPECT_FALSE(rig.card.loopShowing());
    EXPECT_TRUE(capture.contains("StageCard: the loop does not play ("));
    EXPECT_TRUE(capture.contains("); the art stays."));
    // Without the platform's players the poster shows as well.
    LoopCardRig none(nullptr);
    none.start(true);
    EXPECT_TRUE(none.card.loopFailed());
    EXPECT_TRUE(capture.contains("StageCard: the loop does not play (no video player); the art stays."));
}

TEST_F(VideoPlayerTest, TheStageWithThePlayersShowsPostersOnly) {
    testing::StageRig rig;
    rig.stage->setVideoPlayers(std::make_shared<QtVideoPlayerFactory>());
    rig.settle();
    rig.scheduler.advance(Millis(1000));
    QTest::qWait(50);
    for (int i = 0; i < rig.stage->count(); ++i) {
        EXPECT_FALSE(rig.stage->card(i)->hasLoop()) << i;
        // A loop that is still to start would pass the check above, so the pending state is
        // checked as well.
        EXPECT_FALSE(rig.stage->card(i)->loopPending()) << i;
    }
}

}  // namespace
}  // namespace quorvalen
