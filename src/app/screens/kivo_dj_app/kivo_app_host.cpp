/*
 * Gathers what the desk's engine host is built from: production hooks, extra part factories, an
 * engine factory and a loader for the module choice. The control path runs from
 * makeAppKivoEngineHost, which checks the plug-ins, wraps the message channels, lets the seams
 * replace or adjust pieces and then creates the host. The closures given out here run later, so
 * they hold copies of the support path and shares of the channels and preferences instead of
 * reading the scope again.
 */
#include "screens/kivo_dj_app/kivo_app_host.h"

#include <QDebug>

#include "l10n/app_localizations.h"
#include "navigation/navigator_key.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "screens/kivo_dj/controllers/controller_hub.h"
#include "screens/kivo_dj/library/usb_storage.h"
#include "screens/kivo_dj/modules/kivo_module_choice_store.h"
#include "screens/kivo_dj/recording/set_library.h"
#include "screens/kivo_dj/services/native_kivo_engine_factory.h"
#include "screens/kivo_dj/voice/espeak_voice_side.h"
#include "screens/kivo_dj/voice/kivo_live_voice_part.h"
#include "screens/kivo_dj/voice/kivo_voice_part.h"
#include "services/audio_route_service.h"

namespace quorvalen {

namespace {

// Pushes on the application navigator; without one the request is logged and dropped, as the
// background channel calls it from a signal.
void pushOnAppNavigator(const QString& route) {
    if (Navigator* navigator = appNavigatorKey().currentState()) {
        navigator->pushNamed(route);
        return;
    }
    qWarning().noquote() << "kivo_host: no application navigator to open" << route;
}

// A coroutine, so that the storage object and the path, both kept in its frame, last until the
// sets folder is ready.
QCoro::Task<QString> prepareDeskSets(std::shared_ptr<platform::MethodChannels> channels, QString support) {
    UsbStorage storage(std::move(channels));
    // A named task: a lambda made in the awaited expression is destroyed twice by this compiler.
    auto preparing = prepareSetsDirectory(storage, [support] { return support; });
    co_return co_await std::move(preparing);
}

}  // namespace

// The storage side wraps the registry's channels and the voice side wraps the result. Without a
// plug-in registry the inner call starts from null. Each call wraps again, so a caller that needs
// one object in several places keeps the result.
std::shared_ptr<platform::MethodChannels> kivoDeskChannels(AppScope& scope) {
    return withDesktopVoiceSide(withDesktopStorageSide(scope.plugins() ? scope.plugins()->methodChannels : nullptr));
}

std::vector<KivoPartFactory> kivoAppExtraFactories(AppScope& scope) {
    platform::PluginRegistry* plugins = scope.plugins();
    const QString support = scope.directories().support;
    // One channels object serves both the voice part and the set recording closure below.
    auto channels = kivoDeskChannels(scope);
    std::vector<KivoPartFactory> extras;
    extras.push_back(ControllerHub::factory(scope.scheduler(), support, plugins ? plugins->midiDevices : nullptr));
    extras.push_back(KivoVoicePart::factory(
        {channels, &scope.scheduler(), scope.directories().temporary, scope.sharedPreferences()}));
    extras.push_back(KivoLiveVoicePart::factory(plugins ? plugins->audioRecorder : nullptr,
                                                plugins ? plugins->permissions : nullptr, scope.scheduler()));
    extras.push_back(KivoHostParts::effectsFactory());
    extras.push_back(
        KivoHostParts::setRecordingFactory([channels, support] { return prepareDeskSets(channels, support); }));
    return extras;
}

std::shared_ptr<KivoEngineHost> makeAppKivoEngineHost(AppScope& scope, KivoAppHostSeams seams) {
    platform::PluginRegistry* plugins = scope.plugins();
    // Checked before anything is built, so a refusal leaves nothing behind. The extra factories
    // make their own null checks, since they can be asked for without this function.
    if (!plugins || !plugins->fileSelector || !plugins->audioRecorder) return nullptr;
    const QString support = scope.directories().support;
    std::shared_ptr<PreferenceStore> preferences = scope.sharedPreferences();
    // The scheduler goes in by address and is not owned here, so the scope has to outlive the
    // host.
    KivoHostParts::Platform platform{&scope.scheduler(),
                                     seams.routes ? seams.routes : &AudioRouteService::shared(),
                                     kivoDeskChannels(scope),
                                     plugins->fileSelector,
                                     scope.assets(),
                                     support,
                                     [preferences] { return preferences; }};
    // The language is passed as a function, so each call reads the locale of that moment, not the
    // one in force when the host was made.
    KivoHostParts hooks = KivoHostParts::forApp(
        std::move(platform), []() -> const AppLocalizations& { return currentL10n(); }, pushOnAppNavigator);
    if (seams.adjustHooks) seams.adjustHooks(hooks);
    KivoEngineFactory engine = seams.engine;
    if (!engine) engine = [support] { return createNativeKivoEngine(support); };
    return KivoEngineHost::create(scope.scheduler(), std::move(engine), hooks.factories(), kivoAppExtraFactories(scope),
                                  [preferences] { return KivoModuleChoiceStore::load([preferences] { return preferences; }); });
}

}  // namespace quorvalen
