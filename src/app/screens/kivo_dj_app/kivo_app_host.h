#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "screens/kivo_dj/state/kivo_engine_host.h"
#include "screens/kivo_dj/state/kivo_host_parts.h"

namespace quorvalen {

namespace platform {
class MethodChannels;
}

class AppScope;
class AudioRouteService;

// What a test puts in the application's place when it builds the desk's engine host.
struct KivoAppHostSeams {
    // Empty: the native engine over the support folder.
    KivoEngineFactory engine;
    // Null: the shared route service.
    AudioRouteService* routes = nullptr;
    // Runs on the production hooks before their factories are taken.
    std::function<void(KivoHostParts&)> adjustHooks;
};

// The desk's message channels: the registry's, with the desktop side of "kivo_dj/storage".
std::shared_ptr<platform::MethodChannels> kivoDeskChannels(AppScope& scope);

// The application's extra part factories, in order: controller hub, voice, live voice, effects and
// set recording.
std::vector<KivoPartFactory> kivoAppExtraFactories(AppScope& scope);

// The one engine host of the application over the scope's folders, plug-ins and preferences: the
// production parts in the current locale with a route hook on the application navigator, the
// extra parts and the module choice. Null without the file selector or the audio recorder plug-in.
std::shared_ptr<KivoEngineHost> makeAppKivoEngineHost(AppScope& scope, KivoAppHostSeams seams = {});

}  // namespace quorvalen
