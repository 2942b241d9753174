/*
 * Wires the desk's parts to the services of the platform. forApp() fills a set of hooks with
 * production implementations, and factories() turns the hooks into an ordered list of part
 * factories, which the engine host runs one after another at every birth. Later factories look up
 * earlier parts through the host, so the order of the list is a chain of dependencies. The hooks
 * hold shared pointers to the channels and the file selector, but bare pointers to the scheduler
 * and the audio routes, which must therefore outlive them. Effects and set recording have
 * factories of their own outside that list.
 */
#include "screens/kivo_dj/state/kivo_host_parts.h"

#include "l10n/app_localizations.h"
#include "platform/file_selector.h"
#include "screens/kivo_dj/jingles/jingle_file_picker.h"
#include "screens/kivo_dj/jingles/jingle_library.h"
#include "screens/kivo_dj/jingles/jingle_store.h"
#include "screens/kivo_dj/services/kivo_background_channel.h"
#include "screens/kivo_dj/services/kivo_battery_warning.h"
#include "screens/kivo_dj/services/native_music_analyzer.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_media_parts.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "services/audio_route_service.h"

namespace quorvalen {

namespace {

// The channels come by value and the reader is a local, so both stay in the coroutine frame until
// the answer arrives.
QCoro::Task<std::optional<int>> lastExitReason(std::shared_ptr<platform::MethodChannels> channels) {
    const KivoExitReasons reasons(std::move(channels));
    co_return co_await reasons.lastReason();
}

}  // namespace

// The analyzer is only referenced, so its owner must keep it until this task has ended.
QCoro::Task<void> disposeNativeAnalyzer(MusicAnalyzer& analyzer) { co_await analyzer.dispose(); }

// Awaits nothing; it is a coroutine to fit the asynchronous library hook. The engine, stream,
// analyzer and file selector go in as raw pointers, so their owners must outlast the library: the
// host, for one, lets go of its stream only after clearing its parts.
QCoro::Task<std::unique_ptr<MusicLibrary>> createProductionLibrary(KivoEngine& engine, KivoAnalysisPart& analysis,
                                                                   std::shared_ptr<KivoSnapshotStream> stream,
                                                                   QString supportDirectory,
                                                                   std::shared_ptr<platform::MethodChannels> channels,
                                                                   platform::FileSelector* files) {
    // With a support directory of /data this gives /data/kivo_dj/library, and the tree file below
    // becomes /data/kivo_dj/library/usb_trees.json.
    const QString folder = supportDirectory + QStringLiteral("/kivo_dj/library");
    co_return std::make_unique<MusicLibrary>(MusicLibrary::Inputs{&engine, stream.get(), folder,
                                                                  folder + QStringLiteral("/usb_trees.json"),
                                                                  &analysis.analyzer(), files, std::move(channels)});
}

// The store is awaited first because the library is created on top of it. Strings, assets and
// shared pointers are copied into the coroutine frame, but engine, gate and scheduler are
// references that have to stay valid across both waits.
QCoro::Task<std::shared_ptr<JingleLibrary>> createProductionJingles(KivoEngine& engine,
                                                                    std::shared_ptr<KivoSnapshotStream> stream,
                                                                    EngineSoundGate& gate, QString supportDirectory,
                                                                    AssetBundle assets, Scheduler& scheduler,
                                                                    std::shared_ptr<platform::FileSelector> files) {
    std::shared_ptr<JingleStore> store =
        co_await JingleStore::create(supportDirectory, std::move(assets), packageJingleVersion(), scheduler);
    // The picker keeps the selector alive.
    std::shared_ptr<JingleFilePicker> picker(new SystemJingleFilePicker(*files),
                                             [files](JingleFilePicker* made) { delete made; });
    co_return co_await JingleLibrary::create(engine, gate, std::move(stream), std::move(store), std::move(picker));
}

// Each hook captures just the members of p that it needs, by value, since p itself is gone when
// this returns and the hooks run much later.
KivoHostParts KivoHostParts::forApp(Platform p, LocalisationsLookup localisations, RouteHook openRoute) {
    KivoHostParts hooks;
    // The texts are looked up at each call and not once here, so they follow whatever the lookup
    // returns at that moment.
    hooks.backgroundTexts = [localisations] {
        const AppLocalizations& t = localisations();
        return KivoBackgroundTexts{t.kivoBackgroundChannelName(), t.kivoBackgroundNotificationPlaying(),
                                   t.kivoBackgroundNotificationRecording()};
    };
    hooks.openRoute = std::move(openRoute);
    hooks.routes = p.routes;
    hooks.analyzerFactory = [](std::optional<QString> path) -> std::unique_ptr<MusicAnalyzer> {
        return NativeMusicAnalyzer::create(std::move(path));
    };
    hooks.analyzerDisposer = disposeNativeAnalyzer;
    Scheduler* scheduler = p.scheduler;
    AudioRouteService* routes = p.routes;
    hooks.outputsFactory = [scheduler, routes](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> stream,
                                               EngineSoundGate::ReopenHook reopen, ListenableValue<bool>& lock) {
        return KivoOutputs::create(engine, lock, std::move(reopen), std::move(stream), *routes, *scheduler);
    };
    hooks.heardPositionFactory = [scheduler](std::shared_ptr<KivoSnapshotStream> stream) {
        return HeardPosition::forDevice(std::move(stream), *scheduler);
    };
    const QString support = p.supportDirectory;
    auto channels = p.channels;
    auto files = p.files;
    // The library gets only a raw pointer to the file selector; the shared_ptr captured here keeps
    // the selector alive for as long as a copy of this hook exists.
    hooks.musicLibraryFactory = [support, channels, files](KivoEngine& engine, KivoAnalysisPart& analysis,
                                                           std::shared_ptr<KivoSnapshotStream> stream) {
        return createProductionLibrary(engine, analysis, std::move(stream), support, channels, files.get());
    };
    AssetBundle assets = p.assets;
    hooks.jingleLibraryFactory = [support, assets, scheduler, files](
                                     KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> stream, EngineSoundGate& gate) {
        return createProductionJingles(engine, std::move(stream), gate, support, assets, *scheduler, files);
    };
    hooks.nextTrackLoader = [](MusicLibrary& library, DeckId deck) { return library.loadNextFromQueue(deck); };
    hooks.tempoPartFactory = [](KivoDeckFeaturesPart& features, MusicLibrary& library, MusicAnalyzer& analyzer) {
        return std::make_shared<KivoTempoPart>(features, library, analyzer);
    };
    hooks.awaitJingles = true;
    hooks.backgroundChannelFactory = [channels](const QString& name) {
        return std::make_shared<PlatformKivoBackgroundChannel>(channels, std::nullopt, name);
    };
    hooks.preferenceStoreFactory = p.preferenceStore;
    hooks.exitReasonReader = [channels] { return lastExitReason(channels); };
    hooks.batteryWarningOpener = [channels](PreferenceStore& store) { return KivoBatteryWarning::open(store, channels); };
    // Held through a shared_ptr, so all copies of these hooks, and the outputs of each new engine,
    // work with the same lock. It starts out false.
    hooks.measurementLock = std::make_shared<ListenableValue<bool>>(false);
    hooks.clock = kivoSystemClock();
    hooks.scheduler = scheduler;
    return hooks;
}

// Keep the order when adding a part: host.part() throws for a part that has not been built yet,
// and that fails the whole birth. For example, the outputs must precede the presentation, deck
// features, activities, transition, jingles and background parts, which all ask for them while
// being built.
std::vector<KivoPartFactory> KivoHostParts::factories() const {
    // The factories capture a copy, so they do not depend on this object staying alive. The host
    // runs them again at each birth, so they must not move anything out of the captured hooks.
    const KivoHostParts hooks = *this;
    std::vector<KivoPartFactory> list;
    list.push_back([hooks](KivoEngine&, std::shared_ptr<KivoSnapshotStream>, KivoEngineHost&) {
        return std::make_shared<KivoAnalysisPart>(hooks.analyzerFactory(std::nullopt), hooks.analyzerDisposer);
    });
    list.push_back([hooks](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost&) {
        // Ignores the output map and just starts the engine's output. This lambda is itself a
        // coroutine, but it never suspends before its last use of the captured engine reference,
        // so it need not outlive its own call.
        auto reopen = [&engine](KivoOutputMap) -> QCoro::Task<void> {
            engine.startOutput();
            co_return;
        };
        return hooks.outputsFactory(engine, std::move(stream), reopen, *hooks.measurementLock);
    });
    list.push_back([hooks](KivoEngine&, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost& host) {
        return std::make_shared<KivoOutputPresentationPart>(hooks.heardPositionFactory, std::move(stream),
                                                            host.part<KivoOutputs>());
    });
    // The part gets the stream as a plain reference. That holds because the host keeps its
    // shared_ptr until the parts have been disposed and cleared.
    list.push_back([](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost&) {
        return std::make_shared<KivoMixerPart>(engine, *stream);
    });
    list.push_back([hooks](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost& host) {
        AudioRouteService* routes = hooks.routes;
        // Captures the routes pointer alone instead of a whole copy of the hooks.
        ActiveOutputWatch watch = [routes](std::function<void(const ActiveAudioOutput&)> listener) {
            return routes->watchActiveOutput(std::move(listener));
        };
        return std::make_shared<KivoDeckFeaturesPart>(std::move(watch), engine, host.part<KivoOutputs>().gatedEngine(),
                                                      *stream);
    });
    list.push_back([](KivoEngine&, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost& host) {
        return std::make_shared<KivoActivitiesPart>(*stream, host.part<KivoOutputs>());
    });
    // Hands over a way to open the library, not the library itself. The analysis part is captured
    // by reference, which works because teardown runs backwards: the library part is closed before
    // the analysis part it uses.
    list.push_back([hooks](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost& host) {
        KivoAnalysisPart& analysis = host.part<KivoAnalysisPart>();
        return std::make_shared<KivoLibraryPart>([hooks, &engine, &analysis, stream] {
            return hooks.musicLibraryFactory(engine, analysis, stream);
        });
    });
    list.push_back([hooks](KivoEngine&, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost& host) {
        KivoEngineHost* owner = &host;
        // Looks the library up at each call, so the transition part keeps no pointer to it. As the
        // lambda contains no co_await, a missing library throws straight from the call and not
        // through the returned task.
        auto nextTrack = [hooks, owner](DeckId deck) -> QCoro::Task<LoadOutcome> {
            MusicLibrary* library = owner->part<KivoLibraryPart>().library();
            if (!library) throw KivoStateError(QStringLiteral("The music library is not open"));
            return hooks.nextTrackLoader(*library, deck);
        };
        return std::make_shared<KivoTransitionPart>(host.part<KivoOutputs>().gatedEngine(), std::move(nextTrack),
                                                    *stream, *hooks.scheduler);
    });
    list.push_back([hooks](KivoEngine&, std::shared_ptr<KivoSnapshotStream>, KivoEngineHost& host) {
        // Unlike the transition part, this one needs the library while it is being built. The host
        // awaits ready() of an asynchronous part before it runs the next factory, so the library
        // part comes earlier in the list.
        MusicLibrary* library = host.part<KivoLibraryPart>().library();
        if (!library) throw KivoStateError(QStringLiteral("The music library is not open"));
        return hooks.tempoPartFactory(host.part<KivoDeckFeaturesPart>(), *library,
                                      host.part<KivoAnalysisPart>().analyzer());
    });
    list.push_back([hooks](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost& host) {
        // The gate belongs to the outputs part, which was built earlier and is therefore disposed
        // later than the jingles.
        EngineSoundGate& gate = host.part<KivoOutputs>().soundGate();
        return std::make_shared<KivoJinglesPart>(
            [hooks, &engine, stream, &gate] { return hooks.jingleLibraryFactory(engine, stream, gate); },
            hooks.awaitJingles);
    });
    list.push_back([hooks](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost& host) {
        KivoActivitiesPart& activities = host.part<KivoActivitiesPart>();
        KivoOutputs& outputs = host.part<KivoOutputs>();
        std::shared_ptr<PreferenceStore> store = hooks.preferenceStoreFactory();
        auto part = std::make_shared<KivoBackgroundPart>(
            activities.recordingShown(), hooks.backgroundChannelFactory(QString::fromLatin1(PlatformKivoBackgroundChannel::kChannel)),
            hooks.batteryWarningOpener, engine, hooks.exitReasonReader, hooks.openRoute,
            outputs.outputService().state(), *stream, *store, hooks.backgroundTexts, hooks.clock);
        // The part holds the store by reference; the store lives as long as the part.
        return std::shared_ptr<KivoBackgroundPart>(part.get(), [part, store](KivoBackgroundPart*) mutable {
            part.reset();
            store.reset();
        });
    });
    return list;
}

// Captures nothing, so the same factory can serve any number of births; the part is built from the
// engine and stream passed in.
KivoPartFactory KivoHostParts::effectsFactory() {
    return [](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost&) {
        return std::make_shared<KivoEffectsPart>(engine, *stream);
    };
}

KivoPartFactory KivoHostParts::setRecordingFactory(SetsFolderPreparer setsFolder) {
    // The preparer is captured by value and passed on as a copy, so a later birth finds it
    // unchanged.
    return [setsFolder](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> stream, KivoEngineHost&) {
        return std::make_shared<KivoSetRecordingPart>(engine, *stream, setsFolder);
    };
}

}  // namespace quorvalen
