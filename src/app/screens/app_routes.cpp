/*
 * Turns a route name into a newly built screen. The table in appRoutes pairs each path with a
 * factory from the anonymous namespace; buildAppRoute looks the name up and calls the factory with
 * the caller's RouteContext, from which it takes what its screen's constructor needs. No widget is
 * cached or remembered here, so two lookups of one name give two screens, and the caller must see
 * to the lifetime of the pointer it gets.
 */
#include "screens/app_routes.h"

#include "providers/app_scope.h"
#include "screens/accounts/delete_account_screen.h"
#include "screens/accounts/login_screen.h"
#include "screens/accounts/sign_up_screen.h"
#include "screens/ai_alignment/screen/ai_alignment_screen.h"
#include "screens/device_control/input_equalizer/input_equalizer_screen.h"
#include "screens/device_control/screen/device_control_screen.h"
#include "screens/initial_screen.h"
#include "screens/kivo_dj_app/kivo_dj_route.h"
#include "screens/landing/landing_screen.h"
#include "screens/privacy/privacy_policy_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/sound_profile/screen/sound_profile_screen.h"
#include "screens/system_view/processor/processor_setup_page.h"

namespace quorvalen {

// A plain mutable global, not tied to the table: buildAppRoute finds a screen for it only while it
// equals one of the names in appRoutes.
QString inputEqualizerRouteName;

namespace {

// One factory per route.

QWidget* buildInitialScreen(const RouteContext& context) {
    InitialScreenParts parts;
    parts.makeShortcuts = context.scope.services().makeHomeShortcuts;
    return new InitialScreen(context.scope, std::move(parts));
}
QWidget* buildKivoDjRoute(const RouteContext& context) { return new KivoDjRoute(context.scope, &context.navigator); }
QWidget* buildSettingsScreen(const RouteContext& context) { return new SettingsScreen(context.scope, context.navigator); }
QWidget* buildPrivacyPolicyScreen(const RouteContext&) { return new PrivacyPolicyScreen; }
QWidget* buildDeleteAccountScreen(const RouteContext& context) {
    return new DeleteAccountScreen(context.scope.account(), context.navigator, context.scope.scheduler());
}
QWidget* buildLoginScreen(const RouteContext& context) {
    return new LoginScreen(context.scope.account(), context.navigator, context.scope.scheduler());
}
QWidget* buildSignUpScreen(const RouteContext& context) {
    return new SignUpScreen(context.scope.account(), context.navigator, context.scope.scheduler());
}
QWidget* buildLandingScreen(const RouteContext& context) { return new LandingScreen(context.scope, context.navigator); }
// The declared ways a route to the alignment screen may carry.
std::optional<QList<AiViaConfig>> viasFromRouteArguments(const QVariant& arguments) {
    // The exact type is compared first because value() on a variant of another type may fall back
    // to an empty list. Arguments that carry no list must stay distinct from a list that is empty:
    // nullopt against an empty QList.
    if (arguments.metaType() != QMetaType::fromType<QList<AiViaConfig>>()) return std::nullopt;
    return arguments.value<QList<AiViaConfig>>();
}
QWidget* buildAiAlignmentScreen(const RouteContext& context) {
    // The controller factory is handed over uncalled, so building the route does not itself make a
    // controller.
    return new AiAlignmentScreen(context.scope, context.navigator, context.scope.services().makeAlignmentController,
                                 viasFromRouteArguments(context.arguments));
}
QWidget* buildDeviceControlScreen(const RouteContext& context) {
    return new DeviceControlScreen(context.scope, context.navigator);
}
QWidget* buildInputEqualizerScreen(const RouteContext& context) {
    return new InputEqualizerScreen(context.scope, context.navigator);
}
QWidget* buildSoundProfileScreen(const RouteContext& context) { return new SoundProfileScreen(context.scope); }
QWidget* buildProcessorSetupScreen(const RouteContext& context) {
    return new ProcessorSetupScreen(context.scope, context.navigator, listenToTheEngine);
}

}  // namespace

const std::vector<RouteDefinition>& appRoutes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const std::vector<RouteDefinition> routes{
        {"/", buildInitialScreen},
        {"/kivo-dj", buildKivoDjRoute},
        {"/settings", buildSettingsScreen},
        {"/privacy-policy", buildPrivacyPolicyScreen},
        {"/delete-account", buildDeleteAccountScreen},
        {"/login", buildLoginScreen},
        {"/sign-up", buildSignUpScreen},
        {"/landing", buildLandingScreen},
        {"/ai-alignment", buildAiAlignmentScreen},
        {"/device-control", buildDeviceControlScreen},
        {"/device-control/input-equalizer", buildInputEqualizerScreen},
        {"/sound-profile", buildSoundProfileScreen},
        {"/processor-setup", buildProcessorSetupScreen},
    };
    return routes;
}

QWidget* buildAppRoute(const QString& name, const RouteContext& context) {
    // Whole names are compared, case included: "/device-control" does not catch
    // "/device-control/input-equalizer". The first match wins, so a second entry under the same
    // name would not be reached.
    for (const RouteDefinition& route : appRoutes())
        if (route.name == name) return route.build(context);
    // Callers have to test for null before showing the result.
    return nullptr;
}

}  // namespace quorvalen
