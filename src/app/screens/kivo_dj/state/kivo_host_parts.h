#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/assets/asset_bundle.h"
#include "core/async/listenable_value.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/recording/set_library.h"
#include "screens/kivo_dj/services/engine_sound_gate.h"
#include "screens/kivo_dj/services/heard_position.h"
#include "screens/kivo_dj/services/kivo_background_service.h"
#include "screens/kivo_dj/services/kivo_exit_reasons.h"
#include "screens/kivo_dj/services/kivo_utc_time.h"
#include "screens/kivo_dj/state/kivo_background_part.h"
#include "screens/kivo_dj/state/kivo_engine_host.h"

namespace quorvalen {

class AppLocalizations;
class AudioRouteService;
class JingleLibrary;
class KivoAnalysisPart;
class KivoDeckFeaturesPart;
class KivoOutputs;
class KivoTempoPart;
class MusicAnalyzer;
class PlatformKivoBackgroundChannel;
class PreferenceStore;
namespace platform {
class FileSelector;
class MethodChannels;
}  // namespace platform

// The production wiring of the engine host: the platform hooks the parts need and the list of
// part factories the host calls, in order, at each birth of the engine.
struct KivoHostParts {
    // What the application hands to forApp besides the two hooks the app shell gives.
    struct Platform {
        Scheduler* scheduler = nullptr;
        AudioRouteService* routes = nullptr;
        std::shared_ptr<platform::MethodChannels> channels;
        // The file dialogs of imports; must be given.
        std::shared_ptr<platform::FileSelector> files;
        AssetBundle assets{};
        QString supportDirectory;
        std::function<std::shared_ptr<PreferenceStore>()> preferenceStore;
    };
    using LocalisationsLookup = std::function<const AppLocalizations&()>;
    using RouteHook = std::function<void(const QString& route)>;

    // 1..18, in this order.
    KivoBackgroundTextsProvider backgroundTexts;
    RouteHook openRoute;
    AudioRouteService* routes = nullptr;
    std::function<std::unique_ptr<MusicAnalyzer>(std::optional<QString> libraryPath)> analyzerFactory;
    std::function<QCoro::Task<void>(MusicAnalyzer&)> analyzerDisposer;
    std::function<std::shared_ptr<KivoOutputs>(KivoEngine&, std::shared_ptr<KivoSnapshotStream>,
                                               EngineSoundGate::ReopenHook, ListenableValue<bool>&)>
        outputsFactory;
    std::function<QCoro::Task<std::unique_ptr<HeardPosition>>(std::shared_ptr<KivoSnapshotStream>)> heardPositionFactory;
    std::function<QCoro::Task<std::unique_ptr<MusicLibrary>>(KivoEngine&, KivoAnalysisPart&,
                                                             std::shared_ptr<KivoSnapshotStream>)>
        musicLibraryFactory;
    std::function<QCoro::Task<std::shared_ptr<JingleLibrary>>(KivoEngine&, std::shared_ptr<KivoSnapshotStream>,
                                                              EngineSoundGate&)>
        jingleLibraryFactory;
    std::function<QCoro::Task<LoadOutcome>(MusicLibrary&, DeckId)> nextTrackLoader;
    // Builds the tempo part over its three lookups.
    std::function<std::shared_ptr<KivoTempoPart>(KivoDeckFeaturesPart&, MusicLibrary&, MusicAnalyzer&)> tempoPartFactory;
    // Whether a birth waits for the jingle library to open.
    bool awaitJingles = true;
    std::function<std::shared_ptr<PlatformKivoBackgroundChannel>(const QString& name)> backgroundChannelFactory;
    std::function<std::shared_ptr<PreferenceStore>()> preferenceStoreFactory;
    KivoLastReason exitReasonReader;
    KivoBackgroundPart::BatteryWarningOpener batteryWarningOpener;
    std::shared_ptr<ListenableValue<bool>> measurementLock;
    KivoClock clock;

    // The scheduler of the timed parts.
    Scheduler* scheduler = nullptr;

    static KivoHostParts forApp(Platform platform, LocalisationsLookup localisations, RouteHook openRoute);

    // The eleven factories: analysis, outputs, output presentation, mixer, deck features,
    // activities, library, transition, tempo, jingles, background.
    std::vector<KivoPartFactory> factories() const;
    // The effects and set recording parts, which the application adds after its other extras.
    static KivoPartFactory effectsFactory();
    static KivoPartFactory setRecordingFactory(SetsFolderPreparer setsFolder);
};

// Waits for the analyzer's running jobs and releases it.
QCoro::Task<void> disposeNativeAnalyzer(MusicAnalyzer& analyzer);

// The music library in "<support>/kivo_dj/library", its USB trees in "usb_trees.json" there.
QCoro::Task<std::unique_ptr<MusicLibrary>> createProductionLibrary(KivoEngine& engine, KivoAnalysisPart& analysis,
                                                                   std::shared_ptr<KivoSnapshotStream> stream,
                                                                   QString supportDirectory,
                                                                   std::shared_ptr<platform::MethodChannels> channels,
                                                                   platform::FileSelector* files);
// The jingle library over the store in the support directory.
QCoro::Task<std::shared_ptr<JingleLibrary>> createProductionJingles(KivoEngine& engine,
                                                                    std::shared_ptr<KivoSnapshotStream> stream,
                                                                    EngineSoundGate& gate, QString supportDirectory,
                                                                    AssetBundle assets, Scheduler& scheduler,
                                                                    std::shared_ptr<platform::FileSelector> files);

}  // namespace quorvalen
