#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "core/assets/asset_bundle.h"
#include "core/storage/preference_store.h"
#include "platform/file_selector.h"
#include "l10n/app_localizations.h"
#include "services/audio_route_service.h"
#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "screens/kivo_dj/services/fake_kivo_engine.h"
#include "screens/kivo_dj/services/music_analyzer.h"
#include "screens/kivo_dj/state/kivo_engine_host.h"
#include "screens/kivo_dj/state/kivo_host_parts.h"
#include "support/fake_method_channels.h"

namespace quorvalen::testing {

// An analyzer of fixed answers that counts its disposals.
class FixedAnalyzer final : public MusicAnalyzer {
public:
    explicit FixedAnalyzer(int& disposals) : disposals_(disposals) {}
    std::uint32_t analysisVersion() const override { return 1; }
    ManualBpmLimits manualBpmLimits() const override { return {60, 200}; }
    double waveColumnsPerSecond() const override { return 50; }
    double matchBpmPercent() const override { return 4; }
    // Every analysis ends as stopped, so the tracks keep what they had.
    QFuture<MusicTrackAnalysis> analyzeTrack(QString, QObject*, std::function<void(double)>, AnalysisCancel) override {
        MusicTrackAnalysis stopped;
        stopped.cancelled = true;
        return QtFuture::makeReadyFuture(stopped);
    }
    QCoro::Task<void> dispose() override {
        ++disposals_;
        co_return;
    }

private:
    int& disposals_;
};

// File dialogs the user always cancels.
class NoDialogs final : public platform::FileSelector {
public:
    QCoro::Task<std::optional<platform::SelectedFile>> openFile(platform::OpenFileRequest) override {
        co_return std::nullopt;
    }
    QCoro::Task<platform::SaveFileResult> saveFile(platform::SaveFileRequest) override { co_return {}; }
};

// What the application's host parts stand on, over a temporary support folder, and the host built
// on it with the engine double in the native engine's place. Outlives the host it builds.
struct KivoDoubleHost {
    QTemporaryDir support;
    AudioRouteService routes{[] { return QList<AudioSessionDevice>{}; },
                             [](std::function<void()>) { return std::function<void()>([] {}); }};
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    std::shared_ptr<PreferenceStore> store =
        std::make_shared<PreferenceStore>(support.filePath(QStringLiteral("prefs.json")));
    int analyzerDisposals = 0;
    // Whether the desk's own jingle files load on the double.
    bool jingleFilesLoad = true;
    // The engine of the latest birth.
    FakeKivoEngine* engine = nullptr;
    // Extra parts built before the effects and set recording parts.
    std::vector<KivoPartFactory> firstExtras;

    KivoHostParts::Platform platform(Scheduler& scheduler) {
        return {&scheduler, &routes, channels, std::make_shared<NoDialogs>(), AssetBundle(AssetBundle::defaultRoots()),
                support.path(), [this] { return store; }};
    }

    // The application's hooks in that language, routes asked for kept in `opened`, a fixed analyzer.
    KivoHostParts appHooks(Scheduler& scheduler, AppLocale locale, QStringList& opened) {
        KivoHostParts hooks = KivoHostParts::forApp(
            platform(scheduler), [locale]() -> const AppLocalizations& { return lookupAppLocalizations(locale); },
            [&opened](const QString& route) { opened.append(route); });
        hooks.analyzerFactory = [this](std::optional<QString>) -> std::unique_ptr<MusicAnalyzer> {
            return std::make_unique<FixedAnalyzer>(analyzerDisposals);
        };
        return hooks;
    }

    std::vector<KivoPartFactory> extrasWith(const QString& sets) const {
        std::vector<KivoPartFactory> extras = firstExtras;
        extras.push_back(KivoHostParts::effectsFactory());
        extras.push_back(KivoHostParts::setRecordingFactory([sets]() -> QCoro::Task<QString> {
            QDir().mkpath(sets);
            co_return QString(sets);
        }));
        return extras;
    }

    // The engine double in the native engine's place; the latest one made is kept in `engine`.
    KivoEngineFactory engineFactory() {
        return [this]() -> QCoro::Task<std::shared_ptr<KivoEngine>> {
            auto made = std::make_shared<FakeKivoEngine>(
                FakeEngineSettings{FakeEffectsSettings{}, FakeDeckFeaturesSettings{}});
            engine = made.get();
            if (jingleFilesLoad) {
                FakeEngineControls controls(*made);
                for (const char* key : {"sirene", "buzina", "chamada"})
                    controls.setJingleFile(support.filePath(QStringLiteral("kivo_dj/jingles/app/%1.wav").arg(key)),
                                           JingleLoadOutcome::loaded(48000));
            }
            co_return made;
        };
    }

    // The host over the hooks' factories, with the effects and set recording parts the app adds.
    std::shared_ptr<KivoEngineHost> build(Scheduler& scheduler, const KivoHostParts& hooks) {
        const QString sets = support.filePath(QStringLiteral("kivo_dj/sets"));
        return KivoEngineHost::create(scheduler, engineFactory(), hooks.factories(), extrasWith(sets),
                                      []() -> QCoro::Task<QSet<KivoModule>> { co_return {}; });
    }
};

}  // namespace quorvalen::testing
