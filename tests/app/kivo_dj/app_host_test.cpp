/*
 * Each test builds an application scope through AppHostRig and checks the engine host that the
 * scope gives out: which parts it makes and in what order, what is left after leaving, when there
 * is no host, and where its route hook leads. Asynchronous work is started first and then driven
 * by the rig's pump, which gives up after 40 rounds, so a test has to check that the work is done
 * before it relies on the result. Most checks run on the engine double; the standard services are
 * used to reach the engine library and to try a scope with a plug-in missing.
 */
#include <gtest/gtest.h>


#include <QLabel>

#include "navigation/navigator_key.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "providers/app_services.h"
#include "screens/kivo_dj/controllers/controller_hub.h"
#include "screens/kivo_dj/controllers/midi_input_service.h"
#include "screens/kivo_dj/state/kivo_background_part.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_media_parts.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "screens/kivo_dj/services/native_kivo_engine.h"
#include "screens/kivo_dj/voice/kivo_live_voice_part.h"
#include "screens/kivo_dj/voice/kivo_voice_part.h"
#include "screens/kivo_dj_app/kivo_app_host.h"
#include "sound_path_rig.h"
#include "support/fake_audio_plugins.h"
#include "support/kivo_double_host.h"
#include "app_host_rig.h"
#include "support/log_capture.h"

namespace quorvalen {
namespace {

using testing::VirtualScheduler;
using testing::settle;
using testing::AppHostRig;

// The part's type name, among the parts the application builds.
template <typename... Parts>
QString nameAmong(const KivoHostPart& part) {
    // The fold over || stops at the first type that matches. A part of no listed type keeps "?",
    // so an unexpected part shows up in the compared text instead of being skipped.
    QString found = QStringLiteral("?");
    ((dynamic_cast<const Parts*>(&part) ? (found = QLatin1String(Parts::partName()), true) : false) || ...);
    return found;
}

QString nameOf(const KivoHostPart& part) {
    // A part type that the host gains must be added to this list too, or it reads as "?" in the
    // order check. Should one listed type derive from another, the derived one has to come first,
    // because the first match wins.
    return nameAmong<KivoAnalysisPart, KivoOutputs, KivoOutputPresentationPart, KivoMixerPart, KivoDeckFeaturesPart,
                     KivoActivitiesPart, KivoLibraryPart, KivoTransitionPart, KivoTempoPart, KivoJinglesPart,
                     KivoBackgroundPart, ControllerHub, KivoVoicePart, KivoLiveVoicePart, KivoEffectsPart,
                     KivoSetRecordingPart>(part);
}

TEST(AppKivoEngineHostTest, BuildsTheProductionPartsThenTheFiveExtrasAndClosesThem) {
    AppHostRig rig;
    rig.makeWithDoubles();
    KivoEngineHost* host = rig.scope->kivoEngineHost();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->isBorn()) << "no engine before the desk opens";
    ASSERT_EQ(rig.open(), "");

    QStringList names;
    for (const auto& part : host->parts()) names << nameOf(*part);
    // One joined string checks the number of parts, their types and their order together: eleven
    // production parts up to KivoBackgroundPart, then the five extras from ControllerHub on.
    EXPECT_EQ(names.join(' ').toStdString(),
              "KivoAnalysisPart KivoOutputs KivoOutputPresentationPart KivoMixerPart KivoDeckFeaturesPart "
              "KivoActivitiesPart KivoLibraryPart KivoTransitionPart KivoTempoPart KivoJinglesPart KivoBackgroundPart "
              "ControllerHub KivoVoicePart KivoLiveVoicePart KivoEffectsPart KivoSetRecordingPart");

    ControllerHub& hub = host->part<ControllerHub>();
    // Opening the host does not promise that the hub is ready, so its future is pumped separately.
    // The pump can also end by running out of rounds, which is why the next line checks again.
    rig.pump([&] { return hub.ready().isFinished(); });
    EXPECT_TRUE(hub.ready().isFinished());
    EXPECT_EQ(hub.inputService()->unavailable(), MidiUnavailable::noImplementation);

    // Keep the parts to see them closed once the host let them go.
    const std::vector<std::shared_ptr<KivoHostPart>> parts = host->parts();
    // The host is passed as a parameter and not captured: a coroutine copies its parameters into
    // its frame, while captures stay in the lambda object, a temporary that is gone once this
    // statement ends.
    auto left = testing::begin([](KivoEngineHost* leaving) -> QCoro::Task<bool> {
        co_await leaving->leaveKivo();
        co_return true;
    }(host));
    rig.pump([&] { return left->done(); });
    ASSERT_TRUE(left->done());
    EXPECT_FALSE(host->isBorn());
    EXPECT_EQ(host->partCount(), 0u);
    // The rig shares ownership of the engine through `born`, so it can still be asked after the
    // host has dropped its own reference.
    EXPECT_TRUE(rig.born->isDisposed());
    // Nothing is pumped between close() and the check, so a part whose closing still had work to
    // do would fail here. Parts that are not asynchronous have no close to ask for and are passed
    // over.
    for (const auto& part : parts)
        if (auto* async = dynamic_cast<KivoAsyncHostPart*>(part.get()))
            EXPECT_TRUE(async->close().isFinished()) << nameOf(*part).toStdString();
    // The static_cast holds only because makeWithDoubles puts the engine double in the host; under
    // the standard services the engine is a NativeKivoEngine.
    for (const auto& note : FakeEngineControls(*static_cast<FakeKivoEngine*>(rig.born.get())).notes())
        EXPECT_FALSE(note.code.startsWith(QLatin1String("midi_"))) << note.code.toStdString();
}

TEST(AppKivoEngineHostTest, TheStandardServicesGiveAHostOverTheEngineLibrary) {
    {
        // The inner block ends this rig, with its scope and engine, before the loop below builds
        // further ones.
        AppHostRig rig;
        rig.make(AppServices::standard());
        ASSERT_NE(rig.scope->kivoEngineHost(), nullptr);
        EXPECT_EQ(rig.open(), "");
        EXPECT_TRUE(dynamic_cast<NativeKivoEngine*>(rig.born.get())) << "the engine of the library beside the executable";
        EXPECT_TRUE(rig.scope->kivoEngineHost()->isBorn());
    }
    // Without the plug-ins the desk needs, the scope holds no host.
    const std::vector<std::pair<const char*, std::function<void(platform::PluginRegistry&)>>> missing = {
        {"file selector", [](platform::PluginRegistry& p) { p.fileSelector.reset(); }},
        {"audio recorder", [](platform::PluginRegistry& p) { p.audioRecorder.reset(); }},
    };
    for (const auto& [name, drop] : missing) {
        AppHostRig rig;
        // The rig's constructor has filled in both plug-ins, so each case lacks just one. The drop
        // must come before make, since that is where the scope is built from the registry.
        drop(rig.plugins);
        rig.make(AppServices::standard());
        EXPECT_EQ(rig.scope->kivoEngineHost(), nullptr) << name;
    }
}

TEST(AppKivoEngineHostTest, TheRouteHookPushesOnTheApplicationNavigatorOrIsDroppedWithoutOne) {
    AppHostRig rig;
    rig.makeWithDoubles();
    // The hooks are copied while the host is being built, before the analyzer is replaced, so they
    // are there without any open.
    ASSERT_TRUE(rig.hooksSeen && rig.hooksSeen->openRoute);
    Navigator navigator;
    navigator.setRouteBuilder([](const QString& name, const QVariant&) -> QWidget* {
        return name == QLatin1String("/kivo-dj") ? new QLabel(name) : nullptr;
    });
    Navigator* before = appNavigatorKey().currentState();
    appNavigatorKey().attach(&navigator);
    rig.hooksSeen->openRoute(QStringLiteral("/kivo-dj"));
    ASSERT_NE(navigator.currentRoute(), nullptr);
    EXPECT_EQ(navigator.currentRoute()->name().toStdString(), "/kivo-dj");

    appNavigatorKey().attach(nullptr);
    // The capture has to exist before the hook is called, or the log line would be missed.
    testing::LogCapture log;
    EXPECT_NO_THROW(rig.hooksSeen->openRoute(QStringLiteral("/kivo-dj")));
    EXPECT_TRUE(log.contains(QStringLiteral("kivo_host: no application navigator to open")))
        << log.lines().join('\n').toStdString();
    // The one route is from the first call; the dropped call added nothing to the navigator that
    // was detached.
    EXPECT_EQ(navigator.routes().size(), 1u);
    appNavigatorKey().attach(before);
}

}  // namespace
}  // namespace quorvalen
