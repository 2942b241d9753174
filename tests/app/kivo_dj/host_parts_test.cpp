/*
 * Opens a whole engine host on doubles and checks the parts it builds, the objects they share, and
 * how it fails and closes. The rig starts asynchronous work, then alternates settling events with
 * running due tasks on a virtual scheduler until the work reports its end. Most tests therefore
 * open the host first, fetch parts by type and compare addresses or published values. The last two
 * need no host: one builds a single part by hand, the other reads the app hooks.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <typeinfo>

#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "platform/file_selector.h"
#include "screens/initial/kivo_home_reading.h"
#include "screens/kivo_dj/jingles/jingle_library.h"
#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "screens/kivo_dj/services/fake_kivo_engine.h"
#include "screens/kivo_dj/services/music_analyzer.h"
#include "screens/kivo_dj/state/kivo_background_part.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_host_parts.h"
#include "screens/kivo_dj/state/kivo_media_parts.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "sound_path_rig.h"
#include "support/fake_method_channels.h"
#include "support/kivo_double_host.h"

namespace quorvalen {
namespace {

using testing::begin;
using testing::FakeMethodChannels;
using testing::VirtualScheduler;
using testing::beginVoid;
using testing::settle;

// The host with the production factories, the engine double in the native engine's place and a
// fixed analyzer, over a temporary support folder.
struct HostRig : testing::KivoDoubleHost {
    VirtualScheduler scheduler;
    QStringList routesOpened;
    // Read each time the factory runs, so a test can set it after the rig is built as long as it
    // does so before opening.
    std::optional<QString> analyzerFailure;
    std::shared_ptr<KivoEngineHost> host;

    HostRig() {
        KivoHostParts hooks = appHooks(scheduler, AppLocale::spanish(), routesOpened);
        // Captures the rig itself, so the rig must stay where it was constructed for as long as
        // the host may call the factory.
        hooks.analyzerFactory = [this](std::optional<QString> path) -> std::unique_ptr<MusicAnalyzer> {
            EXPECT_EQ(path, std::nullopt);
            if (analyzerFailure) throw KivoUnsupportedError(*analyzerFailure);
            return std::make_unique<testing::FixedAnalyzer>(analyzerDisposals);
        };
        host = build(scheduler, hooks);
    }
    // Disposal may leave queued work behind. Pumping here lets it run while the scheduler and the
    // rig's other members still exist.
    ~HostRig() {
        host->dispose();
        pump();
    }
    // Runs at most 40 rounds and tests the condition before each one, so finished work costs no
    // round. With the default condition it goes through all 40, which suits tests that expect
    // nothing to happen. Running out of rounds is silent, so callers check the result themselves.
    void pump(const std::function<bool()>& done = [] { return false; }) {
        for (int i = 0; i < 40 && !done(); ++i) {
            settle();
            scheduler.runDue();
        }
    }
    // Empty means the host opened. Otherwise the text is the error of the open, or a fixed message
    // when the rounds ran out first, so a hang shows up as a failed comparison instead of blocking
    // the run.
    std::optional<std::string> open() {
        auto opened = begin(host->open());
        pump([&] { return opened->done(); });
        if (!opened->done()) return "the open did not end";
        return opened->error;
    }
};

TEST(HostPartsTest, TheBirthBuildsEveryPartInOrderAndTheDeskController) {
    HostRig rig;
    ASSERT_EQ(rig.open(), std::nullopt);
    // The order matters as well as the content, since each name is compared with the part at the
    // same index.
    const std::vector<const char*> expected = {
        "KivoAnalysisPart",   "KivoOutputs",        "KivoOutputPresentationPart", "KivoMixerPart",
        "KivoDeckFeaturesPart", "KivoActivitiesPart", "KivoLibraryPart",           "KivoTransitionPart",
        "KivoTempoPart",      "KivoJinglesPart",    "KivoBackgroundPart",        "KivoEffectsPart",
        "KivoSetRecordingPart"};
    // Stops the test on a wrong count, because the loop below indexes the host's parts by the
    // length of this list.
    ASSERT_EQ(rig.host->partCount(), expected.size());
    // Finds the concrete type behind the base pointer by trying each cast in turn. It returns a
    // std::string so that the comparison with the expected literals is by text and not by pointer.
    const auto nameOf = [](KivoHostPart* part) -> std::string {
// The return inside the macro leaves the enclosing lambda, so the first matching type decides the
// name. A part of a type not listed falls through to "?" and fails its comparison.
#define QUORVALEN_NAME_IF(T) \
    if (dynamic_cast<T*>(part)) return T::partName();
        QUORVALEN_NAME_IF(KivoAnalysisPart)
        QUORVALEN_NAME_IF(KivoOutputs)
        QUORVALEN_NAME_IF(KivoOutputPresentationPart)
        QUORVALEN_NAME_IF(KivoMixerPart)
        QUORVALEN_NAME_IF(KivoDeckFeaturesPart)
        QUORVALEN_NAME_IF(KivoActivitiesPart)
        QUORVALEN_NAME_IF(KivoLibraryPart)
        QUORVALEN_NAME_IF(KivoTransitionPart)
        QUORVALEN_NAME_IF(KivoTempoPart)
        QUORVALEN_NAME_IF(KivoJinglesPart)
        QUORVALEN_NAME_IF(KivoBackgroundPart)
        QUORVALEN_NAME_IF(KivoEffectsPart)
        QUORVALEN_NAME_IF(KivoSetRecordingPart)
#undef QUORVALEN_NAME_IF
        return "?";
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(nameOf(rig.host->parts()[i].get()), expected[i]) << i;

    KivoController& controller = rig.host->controller();
    // The jingle library may still be loading when the open ends, so the rounds go on until the
    // controller has it.
    rig.pump([&] { return controller.jingleLibrary() != nullptr; });
    EXPECT_NE(controller.jingleLibrary(), nullptr);
    EXPECT_EQ(controller.bottomRow.value().jingles.size(), 3);
    // Addresses are compared here and below: the controller and the tempo part must use the
    // library part's own object, since a second copy could drift from it.
    EXPECT_EQ(&controller.musicLibrary(), rig.host->part<KivoLibraryPart>().library());
    EXPECT_EQ(&rig.host->part<KivoTempoPart>().library(), rig.host->part<KivoLibraryPart>().library());
    EXPECT_EQ(&rig.host->part<KivoTempoPart>().deckFeatures(), &rig.host->part<KivoDeckFeaturesPart>());
    ASSERT_NE(kivoOutputsOf(*rig.host), nullptr) << "home hears the decks through the desk's output reading";
    EXPECT_EQ(kivoOutputsOf(*rig.host), rig.host->part<KivoOutputPresentationPart>().reading());
}

TEST(HostPartsTest, AJingleLibraryThatCannotOpenLeavesTheDeskWithoutPads) {
    HostRig rig;
    // Set after the host is built but before it opens. The open still has to succeed, because
    // missing jingles cost the desk its pads and nothing more.
    rig.jingleFilesLoad = false;
    ASSERT_EQ(rig.open(), std::nullopt);
    KivoController& controller = rig.host->controller();
    // There is no event to wait for when a library must stay absent, so all the rounds run before
    // the check.
    rig.pump();
    EXPECT_EQ(controller.jingleLibrary(), nullptr);
    EXPECT_TRUE(controller.bottomRow.value().jingles.isEmpty());
    auto pad = begin(controller.playJingle(0));
    rig.pump([&] { return pad->done(); });
    // Two optionals are nested here. The outer one says the call completed with a value, the inner
    // one is that value, and it is empty because pad 0 has nothing to play.
    ASSERT_TRUE(pad->value.has_value());
    EXPECT_EQ(*pad->value, std::nullopt);
}

TEST(HostPartsTest, SeekControllersAreMadeOnceAndShareTheDecksScratch) {
    HostRig rig;
    ASSERT_EQ(rig.open(), std::nullopt);
    auto& features = rig.host->part<KivoDeckFeaturesPart>();
    // Kept as a reference so that later calls can be compared by address. Asking again for deck A
    // must give the same controller, while deck B gets its own.
    DeckSeekController& seekA = features.seek(DeckId::a);
    EXPECT_EQ(&features.seek(DeckId::a), &seekA);
    EXPECT_EQ(&seekA.scratch(), &features.scratch(DeckId::a));
    EXPECT_NE(&features.seek(DeckId::b), &seekA);
    EXPECT_EQ(&features.loop(DeckId::b), &features.loop(DeckId::b));
    auto& transition = rig.host->part<KivoTransitionPart>();
    EXPECT_EQ(&transition.controller(), &transition.controller());
}

TEST(HostPartsTest, TheRecordingFlagReachesTheBackgroundAndTheTopBar) {
    HostRig rig;
    ASSERT_EQ(rig.open(), std::nullopt);
    auto& activities = rig.host->part<KivoActivitiesPart>();
    auto& outputs = rig.host->part<KivoOutputs>();
    EXPECT_FALSE(activities.recordingShown().value());
    auto started = begin(rig.host->part<KivoSetRecordingPart>().recorder().start());
    rig.pump([&] { return started->done(); });
    ASSERT_EQ(started->value, SetRecordingStart::started) << started->error.value_or("");
    // The flag does not have to show as soon as the recorder starts. Moving the virtual clock by
    // one snapshot period makes the next snapshot due, and the pump then carries it to the
    // activities, the audio session and the background service.
    rig.scheduler.advance(KivoEngineHost::kSnapshotPeriod);
    rig.pump();
    EXPECT_TRUE(activities.recordingShown().value());
    EXPECT_TRUE(outputs.audioSession().isActivityActive(KivoSoundActivityKind::setRecording));
    EXPECT_EQ(rig.host->part<KivoBackgroundPart>().service().backgroundState().value(), KivoBackgroundState::recording);
}

TEST(HostPartsTest, LeavingWithNothingOnTearsEverythingDownAndTheNextBirthStartsAnew) {
    HostRig rig;
    ASSERT_EQ(rig.open(), std::nullopt);
    auto left = beginVoid(rig.host->leaveKivo());
    rig.pump([&] { return left->done; });
    ASSERT_TRUE(left->done);
    EXPECT_EQ(left->error, std::nullopt);
    EXPECT_EQ(rig.host->partCount(), 0u);
    // The factory's analyzer counts its disposals here, so 1 means that leaving released it
    // exactly once.
    EXPECT_EQ(rig.analyzerDisposals, 1);
    EXPECT_THROW(rig.host->controller(), KivoStateError);
    // The same host is opened again after its controller became unavailable, and it must build the
    // full set of 13 parts anew.
    ASSERT_EQ(rig.open(), std::nullopt);
    EXPECT_EQ(rig.host->partCount(), 13u);
}

TEST(HostPartsTest, AnAnalyzerWithoutTheEngineLibraryFailsTheBirthAtTheFirstPart) {
    HostRig rig;
    // The analysis part comes first in the build order, so a throw from its factory ends the open
    // before another part is built. The text must come out of the open unchanged, with no part and
    // no engine kept.
    rig.analyzerFailure = QStringLiteral("The Kivo DJ engine has no native library for windows");
    EXPECT_EQ(rig.open(), "The Kivo DJ engine has no native library for windows");
    EXPECT_EQ(rig.host->partCount(), 0u);
    EXPECT_EQ(rig.host->engine(), nullptr);
}

TEST(HostPartsTest, DeckFeaturesDisposedBeforeAnyControllerOnlyStopFollowing) {
    testing::SoundPathRig sound;
    // Set before the part exists, so that any change to the jog mode caused by disposing the part
    // would show.
    sound.engine.setJogMode(DeckId::a, JogMode::scratch);
    KivoDeckFeaturesPart part({}, sound.engine, sound.gated(), *sound.stream);
    part.dispose();
    EXPECT_EQ(sound.controls.jogMode(DeckId::a), JogMode::scratch) << "no scratch controller was made";
    EXPECT_TRUE(part.snapshots().isDisposed());
    // A track of 4800 frames is loaded and a snapshot sent after the disposal. The part's last
    // value must keep its length of 0, which shows it has stopped following the stream.
    sound.controls.loadTrack(DeckId::a, 4800);
    sound.snapshot();
    EXPECT_EQ(part.snapshots().value().deckA.lengthFrames, 0);
}

TEST(HostPartsTest, BackgroundTextsFollowTheLocalisations) {
    VirtualScheduler scheduler;
    for (auto [locale, channel] : {std::pair{AppLocale::english(), "Kivo DJ in the background"},
                                   std::pair{AppLocale::spanish(), "Kivo DJ en segundo plano"},
                                   std::pair{AppLocale::portuguese(), "Kivo DJ em segundo plano"}}) {
        // The locale is a structured binding, so it is copied into the closure under a new name.
        // The hooks look the texts up through this function, which ties the channel name to the
        // locale of the current round.
        KivoHostParts hooks = KivoHostParts::forApp(
            KivoHostParts::Platform{&scheduler}, [shown = locale]() -> const AppLocalizations& { return lookupAppLocalizations(shown); },
            {});
        EXPECT_EQ(hooks.backgroundTexts().channelName, QString::fromUtf8(channel));
        EXPECT_FALSE(hooks.measurementLock->value());
        EXPECT_EQ(hooks.factories().size(), 11u);
    }
}

}  // namespace
}  // namespace quorvalen
