#include <gtest/gtest.h>

#include "desk_rig.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {
namespace {

using testing::DeskRig;

int countChanges(ListenableValue<KivoDeckView>& holder, int& counter) {
    return holder.addListener([&counter] { ++counter; });
}

TEST(DeskControllerTest, PublishesNothingOfTheDecksBeforeTheFirstFrame) {
    DeskRig rig(false);
    rig.controls().loadTrack(DeckId::a, 96000);
    rig.heard.setValue(HeardPositionReading{100, 0, {}});
    rig.jingles.pump();
    EXPECT_EQ(rig.controller->deckA.value(), KivoDeckView{});
    EXPECT_TRUE(rig.controller->deckA.value().playable);
    EXPECT_EQ(rig.controller->wavePositions.value(), (KivoWavePositions{0, 0}));
}

TEST(DeskControllerTest, IdenticalFramesRebuildNoDeckRegion) {
    DeskRig rig(false);
    rig.controls().loadTrack(DeckId::a, 96000);
    int changesA = 0, changesB = 0;
    countChanges(rig.controller->deckA, changesA);
    countChanges(rig.controller->deckB, changesB);
    rig.controller->attach();
    rig.frame();
    EXPECT_EQ(changesA, 1);
    EXPECT_EQ(changesB, 1);  // empty -> stopped without a track
    rig.frame();
    rig.frame();
    EXPECT_EQ(changesA, 1);
    EXPECT_EQ(changesB, 1);
    rig.controller->detach();
    rig.controls().setPosition(DeckId::a, 5);
    rig.frame();
    EXPECT_EQ(changesA, 1) << "a detached controller reads no frames";
}

TEST(DeskControllerTest, DeckViewFollowsTheDeckSnapshot) {
    DeskRig rig(false);
    rig.controls().loadTrack(DeckId::a, 48000 * 75 + 1);
    rig.controls().setPosition(DeckId::a, 0);
    rig.controller->onFrame();
    KivoDeckView a = rig.controller->deckA.value();
    EXPECT_EQ(a.state, DeckState::stopped);
    EXPECT_TRUE(a.hasTrack);
    EXPECT_TRUE(a.atCuePoint);
    // (75 × 48000 + 1) frames: 75 s and 20.83 µs, rounded.
    EXPECT_EQ(a.remaining, std::chrono::microseconds(75'000'021));
    EXPECT_FALSE(rig.controller->deckB.value().hasTrack);
    EXPECT_EQ(rig.controller->deckB.value().remaining, std::nullopt);

    rig.controller->sync(DeckId::a);
    rig.controls().setPosition(DeckId::a, 24000);
    rig.controller->onFrame();
    a = rig.controller->deckA.value();
    EXPECT_TRUE(a.syncOn);
    EXPECT_FALSE(a.atCuePoint);
    EXPECT_EQ(a.remaining, std::chrono::microseconds(74'500'021));
}

TEST(DeskControllerTest, SyncWithoutDeckFeaturesSwitchesNothing) {
    DeskRig rig(false, FakeEngineSettings{});
    rig.controls().loadTrack(DeckId::a, 96000);
    ASSERT_FALSE(rig.engine().readSnapshot().hasDeckFeatures(DeckId::a));
    // The engine double throws for a sync it cannot switch: the controller must not ask.
    EXPECT_NO_THROW(rig.controller->sync(DeckId::a));
    rig.controller->onFrame();
    EXPECT_FALSE(rig.controller->deckA.value().syncOn);
    EXPECT_EQ(rig.controller->deckA.value().tempoTrend, TempoTrend::steady);
}

TEST(DeskControllerTest, HeardPositionsBeyondTheTrackGiveWayToTheSnapshot) {
    DeskRig rig(false);
    rig.controls().loadTrack(DeckId::a, 96000);
    rig.controls().loadTrack(DeckId::b, 96000);
    rig.controls().setPosition(DeckId::a, 4800);
    rig.controls().setPosition(DeckId::b, 9600);
    rig.controller->onFrame();
    rig.heard.setValue(HeardPositionReading{24000, 96001, {}});
    rig.jingles.pump();
    EXPECT_DOUBLE_EQ(rig.controller->wavePositions.value().deckA, 0.5);
    EXPECT_DOUBLE_EQ(rig.controller->wavePositions.value().deckB, 0.2);
}

TEST(DeskControllerTest, DecksToResume) {
    DeskRig rig(false);
    rig.controller->onFrame();
    EXPECT_TRUE(rig.controller->decksToResume().isEmpty());
    rig.controls().loadTrack(DeckId::a, 96000);
    rig.controls().loadTrack(DeckId::b, 96000);
    rig.controller->onFrame();
    EXPECT_EQ(rig.controller->decksToResume(), QList<DeckId>{DeckId::a});
    rig.controls().setDeckState(DeckId::b, DeckState::playing);
    rig.controller->onFrame();
    EXPECT_EQ(rig.controller->decksToResume(), QList<DeckId>{DeckId::b});
}

TEST(DeskControllerTest, MasterFaderIsClampedAndRefusesNaN) {
    DeskRig rig(false);
    for (auto [given, expected] : {std::pair{1.7, 1.0}, std::pair{-0.2, 0.0}, std::pair{0.4, 0.4}}) {
        rig.controller->setMasterFader(given);
        EXPECT_DOUBLE_EQ(rig.engine().readSnapshot().master.faderPosition, expected) << given;
    }
    try {
        rig.controller->setMasterFader(std::nan(""));
        FAIL() << "NaN went through";
    } catch (const KivoArgumentError& e) {
        EXPECT_EQ(e.name(), "position");
        EXPECT_EQ(e.message(), "is not a number");
    }
    EXPECT_DOUBLE_EQ(rig.engine().readSnapshot().master.faderPosition, 0.4);

    rig.controller->lowerMasterToInitial();  // no master reading yet
    EXPECT_DOUBLE_EQ(rig.engine().readSnapshot().master.faderPosition, 0.4);
    rig.controls().setInitialMaster(0.6);
    rig.controller->onFrame();
    rig.controller->lowerMasterToInitial();
    EXPECT_DOUBLE_EQ(rig.engine().readSnapshot().master.faderPosition, 0.6);
}

TEST(DeskControllerTest, JinglePadStopsAPlayingJingleAndTriggersASilentOne) {
    DeskRig rig;
    ASSERT_EQ(rig.controller->bottomRow.value().jingles.size(), 3);
    EXPECT_EQ(rig.jingles.run(rig.controller->playJingle(1)), JingleTriggerOutcome::played);
    rig.jingles.sound.snapshot();
    ASSERT_TRUE(rig.controller->bottomRow.value().jingles[1].playing);
    EXPECT_EQ(rig.jingles.run(rig.controller->playJingle(1)), std::nullopt);
    EXPECT_TRUE(rig.engine().readSnapshot().jingles.playing.isEmpty());
}

TEST(DeskControllerTest, UseAfterDisposeFailsAndALateLibraryIsNotTaken) {
    DeskRig rig(false);
    rig.controller->dispose();
    try {
        rig.controller->attach();
        FAIL() << "attached after dispose";
    } catch (const KivoStateError& e) {
        EXPECT_EQ(e.message(), "KivoController used after dispose");
    }

    SharedCompletion<std::shared_ptr<JingleLibrary>> late;
    KivoController controller(nullptr, rig.jingles.sound.gated(), late.future(), rig.library, rig.mixerReading,
                              rig.output, rig.previous, rig.recording, rig.jingles.sound.scheduler);
    controller.dispose();
    rig.jingles.open();
    late.complete(rig.jingles.library);
    rig.jingles.pump();
    EXPECT_EQ(controller.jingleLibrary(), nullptr);
    EXPECT_EQ(rig.jingles.run(controller.playJingle(0)), std::nullopt);
}

TEST(DeskControllerTest, MixerAndTopBarFollowTheirReadings) {
    DeskRig rig(false);
    rig.controller->setVolume(DeckId::b, 0.25);
    MixerReading r = rig.engine().readSnapshot().mixer;
    r.channelB.zone = MeterZone::red;
    rig.mixerHolder.setValue(r);
    EXPECT_DOUBLE_EQ(rig.controller->mixer.value().volumeB, 0.25);
    EXPECT_EQ(rig.controller->mixer.value().meterB.zone, KivoMeterZone::red);
    EXPECT_EQ(rig.controller->meterZones.value(), (KivoMeterZones{0.9, 0.75}));
    r.masterLevel = 0.6;
    rig.mixerHolder.setValue(r);
    EXPECT_DOUBLE_EQ(rig.controller->mixer.value().masterLeft.level, 0.6) << "the OUT meter carries the master";
    EXPECT_EQ(rig.controller->mixer.value().masterLeft, rig.controller->mixer.value().masterRight);

    rig.controls().setLimiter(LimiterReading{6, -1, -1});
    rig.controller->onFrame();
    EXPECT_TRUE(rig.controller->topBar.value().limiterLit);
    EXPECT_GT(rig.controller->topBar.value().limiterReduction, 0.4);
}

}  // namespace
}  // namespace quorvalen
