/*
 * Starts the app through AppHarness with a chosen stored preference and system locale, then
 * compares the language held by the provider, by the global lookup and by the store. The
 * conversions of AppLocaleService and the table lookup are tested without an app. Two forms of a
 * locale run through the tests: the app's choice, which may carry a country such as pt_BR, and the
 * text table behind it, named by language alone, such as pt. The active language outlives a single
 * harness, so the test that clears it sets it again.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QToolButton>

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "providers/app_scope.h"
#include "rta_app.h"
#include "screens/placeholder/placeholder_page.h"
#include "services/app_locale_service.h"
#include "support/app_harness.h"
#include "widgets/page_app_bar.h"

namespace quorvalen {
namespace {

using testing::AppHarness;
using testing::AppHarnessOptions;

// An empty stored leaves the preference key out of the store, which is a different case from a
// stored blank text. The Portuguese cases pair the country BR with the table pt, because tables
// are kept per language.
struct StartLocaleCase {
    const char* label;
    std::optional<std::string> stored;
    const char* system;
    const char* language;
    const char* country;
    const char* table;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartLocaleCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const StartLocaleCase& c, std::ostream* os) { *os << c.label; }

class StartLocaleTest : public ::testing::TestWithParam<StartLocaleCase> {};

TEST_P(StartLocaleTest, StartsInTheExpectedLanguage) {
    const StartLocaleCase& c = GetParam();
    AppHarnessOptions options;
    if (c.stored) options.preferences["app_locale"] = *c.stored;
    options.systemLocale = AppLocale::fromTag(c.system);
    // A text looked up without a screen while start-up runs, before the root exists.
    QString textDuringStartup;
    options.configureServices = [&](AppServices& services) {
        // The factory is copied before it is replaced, and the new one calls the copy, so the gate
        // still opens as before. Capturing services by reference instead would make the lambda
        // call itself.
        auto open = services.openUpdateGate;
        services.openUpdateGate = [&textDuringStartup, open](std::shared_ptr<PreferenceStore> store,
                                                             Scheduler& scheduler, QString baseUrl) {
            textDuringStartup = currentL10n().kivoBackgroundNotificationPlaying();
            return open(std::move(store), scheduler, std::move(baseUrl));
        };
    };
    AppHarness app(options);
    ASSERT_TRUE(app.start());

    const AppLocale& locale = app.scope().locale().locale();
    EXPECT_EQ(locale.languageCode, c.language);
    EXPECT_EQ(locale.countryCode, c.country);
    EXPECT_EQ(currentL10n().localeName(), c.table);
    EXPECT_EQ(currentLocaleTag(), c.table);
    // The expected text comes straight from the table of the case, so it does not lean on the
    // active language that is being tested.
    EXPECT_EQ(textDuringStartup, lookupAppLocalizations(AppLocale{c.table, {}}).kivoBackgroundNotificationPlaying());
    // Start-up itself never writes the choice.
    EXPECT_EQ(app.storedPreferences().contains("app_locale"), c.stored.has_value());
}

// A stored text in an unsupported language still beats the system: stored_french with an en_US
// system gives pt_BR, not English. A blank one counts as no choice, so stored_blank follows es_ES.
// The labels become part of the test names, so they must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartLocaleTest,
    ::testing::Values(StartLocaleCase{"stored_french", "fr", "en_US", "pt", "BR", "pt"},
                      StartLocaleCase{"german_system", std::nullopt, "de_DE", "pt", "BR", "pt"},
                      StartLocaleCase{"french_system", std::nullopt, "fr_FR", "pt", "BR", "pt"},
                      StartLocaleCase{"mexican_spanish_system", std::nullopt, "es-MX", "es", "", "es"},
                      StartLocaleCase{"english_system", std::nullopt, "en_GB", "en", "", "en"},
                      StartLocaleCase{"stored_brazilian", "pt_BR", "en_US", "pt", "BR", "pt"},
                      StartLocaleCase{"stored_hyphen_upper", "ES-ar", "pt_BR", "es", "", "es"},
                      StartLocaleCase{"stored_blank", "  ", "es_ES", "es", "", "es"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(AppLocaleServiceTest, ConvertsTextsAndSystemLocales) {
    struct Case {
        const char* text;
        std::optional<AppLocale> parsed;
    };
    // The language part decides, whatever its case: PT-pt becomes Brazilian Portuguese. Blanks
    // around the text are dropped, and a lone separator leaves no language, which gives nullopt
    // like an empty text.
    for (const Case& c : {Case{"en_US", AppLocale::english()}, Case{"PT-pt", AppLocale::brazilianPortuguese()},
                          Case{" es ", AppLocale::spanish()}, Case{"fr", std::nullopt}, Case{"", std::nullopt},
                          Case{"_", std::nullopt}})
        EXPECT_EQ(AppLocaleService::parseLocale(c.text), c.parsed) << c.text;

    EXPECT_EQ(AppLocaleService::fromSystemLocale(AppLocale::fromTag("pt_PT")), AppLocale::brazilianPortuguese());
    EXPECT_EQ(AppLocaleService::fromSystemLocale(AppLocale::fromTag("es_MX")), AppLocale::spanish());
    EXPECT_EQ(AppLocaleService::serializeLocale(AppLocale::brazilianPortuguese()), "pt_BR");
    // A country of blanks is left out together with its separator.
    EXPECT_EQ(AppLocaleService::serializeLocale(AppLocale{"en", "  "}), "en");
}

TEST(AppLocaleServiceTest, UnreadableStoreGivesTheSystemLanguage) {
    AppHarnessOptions options;
    options.preferenceFileBytes = QByteArray("{ not json");
    options.systemLocale = AppLocale::fromTag("es_ES");
    AppHarness app(options);
    ASSERT_TRUE(app.start());
    EXPECT_EQ(app.scope().locale().locale(), AppLocale::spanish());
}

// Resolving falls back but looking up does not: German resolves to Portuguese, yet asking for a
// German table throws. A locale of unknown origin therefore has to be resolved first.
TEST(LocaleResolutionTest, ResolvesToSupportedLocalesWithoutCountry) {
    EXPECT_EQ(resolveSupportedLocale(AppLocale::brazilianPortuguese()), AppLocale::portuguese());
    EXPECT_EQ(resolveSupportedLocale(AppLocale::fromTag("es_MX")), AppLocale::spanish());
    EXPECT_EQ(resolveSupportedLocale(AppLocale::fromTag("de_DE")), AppLocale::portuguese());
    EXPECT_THROW(lookupAppLocalizations(AppLocale::fromTag("de")), std::invalid_argument);
    EXPECT_EQ(lookupAppLocalizations(AppLocale::fromTag("en_AU")).localeName(), "en");
}

TEST(AppLocaleProviderTest, ChangingTheLanguageRebuildsTheRootAndStoresTheChoice) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    AppLocaleProvider& locale = app.scope().locale();
    QSignalSpy changes(&locale, &AppLocaleProvider::changed);

    // The app already runs in English here, so setting the same language neither emits changed nor
    // writes the preference.
    locale.setLocale(AppLocale{"en", ""});
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(app.storedPreferences().contains("app_locale"));

    // The page is open before the switch, so its tooltip shows that existing widgets take the new
    // texts, not just those built later.
    auto* page = new PlaceholderPage(QStringLiteral("/probe"));
    app.navigator().pushPage(page, QStringLiteral("/probe"));
    EXPECT_EQ(page->appBar()->backButton()->toolTip(), "Back");

    locale.setLocale(AppLocale::spanish());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(app.storedPreferences()["app_locale"], "es");
    // Context-free texts and the screens follow in the same turn.
    EXPECT_EQ(currentL10n().localeName(), "es");
    EXPECT_EQ(l10n(page).localeName(), "es");
    EXPECT_EQ(page->appBar()->backButton()->toolTip(), "Atrás");

    locale.setLocale(AppLocale::brazilianPortuguese());
    EXPECT_EQ(app.storedPreferences()["app_locale"], "pt_BR");
    EXPECT_EQ(currentLocaleTag(), "pt");
}

TEST(AppLocaleProviderTest, RefusedWriteKeepsTheNewLanguage) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    // From here on writes to the store fail, and the switch must still reach the provider and the
    // global texts.
    app.scope().preferences().setWritesFailForTesting(true);
    app.scope().locale().setLocale(AppLocale::spanish());
    EXPECT_EQ(app.scope().locale().locale(), AppLocale::spanish());
    EXPECT_EQ(currentL10n().localeName(), "es");
}

TEST(CurrentLocaleTest, WithoutACachedLocaleReadsTheNavigator) {
    AppHarnessOptions options;
    options.systemLocale = AppLocale::fromTag("es_ES");
    AppHarness app(options);
    ASSERT_TRUE(app.start());
    // With the cache empty, currentL10n has to find the language through the running app's
    // navigator, so the app must still be mounted.
    clearActiveLocaleCache();
    EXPECT_EQ(currentL10n().localeName(), "es");
    syncActiveLocale(app.scope().locale().locale());
}

TEST(AppLocalizationsTest, DeskEntriesInEachLanguage) {
    const auto& en = lookupAppLocalizations(AppLocale::english());
    const auto& es = lookupAppLocalizations(AppLocale::spanish());
    const auto& pt = lookupAppLocalizations(AppLocale::portuguese());
    EXPECT_EQ(en.kivoDjVoiceAndroidName("Ana"), "Voice Ana");
    EXPECT_EQ(es.kivoDjVoiceAndroidName("Ana"), "Voz Ana");
    EXPECT_EQ(pt.kivoDjVoiceAndroidName("Ana"), "Voz Ana");
    EXPECT_EQ(es.kivoBackgroundChannelName(), "Kivo DJ en segundo plano");
    EXPECT_EQ(pt.kivoBackgroundNotificationRecording(), "Gravando o set");
    // The arguments go in the order English, Spanish, Portuguese, and each table returns its own.
    EXPECT_EQ(pt.pick("a", "b", "c"), "c");
    EXPECT_EQ(es.pick("a", "b", "c"), "b");
    EXPECT_EQ(en.pick("a", "b", "c"), "a");
}

}  // namespace
}  // namespace quorvalen
