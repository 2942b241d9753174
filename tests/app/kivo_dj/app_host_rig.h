#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "providers/app_services.h"
#include "screens/kivo_dj_app/kivo_app_host.h"
#include "sound_path_rig.h"
#include "support/fake_audio_plugins.h"
#include "support/kivo_double_host.h"
#include "support/virtual_scheduler.h"

namespace quorvalen::testing {

// An application scope over a temporary folder with the plug-ins the desk needs; the host comes
// from `services`.
struct AppHostRig : KivoDoubleHost {
    VirtualScheduler scheduler;
    platform::PluginRegistry plugins;
    std::unique_ptr<AppScope> scope;

    AppHostRig() {
        plugins.fileSelector = std::make_shared<NoDialogs>();
        plugins.audioRecorder = std::make_shared<FakeRecorderFactory>();
        plugins.methodChannels = channels;
    }
    ~AppHostRig() {
        scope.reset();
        pump();
    }
    void make(AppServices services) {
        AppScope::Parts parts;
        parts.scheduler = &scheduler;
        parts.directories = {support.filePath("documents"), support.path(), support.filePath("temp")};
        parts.directories.ensureExist();
        parts.plugins = &plugins;
        parts.assets = std::make_shared<AssetBundle>(AssetBundle::defaultRoots());
        parts.preferences = store;
        parts.services = std::move(services);
        scope = std::make_unique<AppScope>(std::move(parts));
    }
    // The application's host with the engine double and a fixed analyzer.
    // The production hooks as the host got them.
    std::optional<KivoHostParts> hooksSeen;

    void makeWithDoubles() {
        AppServices services;
        services.makeKivoEngineHost = [this](AppScope& s) {
            KivoAppHostSeams seams;
            seams.engine = engineFactory();
            seams.routes = &routes;
            seams.adjustHooks = [this](KivoHostParts& hooks) {
                hooksSeen = hooks;
                hooks.analyzerFactory = [this](std::optional<QString>) -> std::unique_ptr<MusicAnalyzer> {
                    return std::make_unique<FixedAnalyzer>(analyzerDisposals);
                };
            };
            return makeAppKivoEngineHost(s, std::move(seams));
        };
        make(std::move(services));
    }
    void pump(const std::function<bool()>& done = [] { return false; }) {
        for (int i = 0; i < 40 && !done(); ++i) {
            settle();
            scheduler.runDue();
        }
    }
    // The engine of the last successful open.
    std::shared_ptr<KivoEngine> born;

    // Opens the scope's host; the error text, or empty.
    std::string open() {
        auto opened = begin(scope->kivoEngineHost()->open());
        pump([&] { return opened->done(); });
        if (!opened->done()) return "not done";
        if (!opened->value) return opened->error.value_or("no engine");
        born = *opened->value;
        return {};
    }
};

}  // namespace quorvalen::testing
