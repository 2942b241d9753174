/*
 * Checks the landing screen's texts in English, Spanish and Portuguese, including the numbers put
 * into them. The language is state outside the fixture: a test sets it with use(), then calls the
 * text functions, which take no locale and answer in whichever one is active. Switching the
 * language inside one test shows that the texts follow it.
 */
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "utils/landing_texts.h"

using namespace quorvalen;

namespace {

// Runs with a language active and forgets it afterwards.
class LandingTextsTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test early, so no language leaks into the next test of the
    // same process.
    ~LandingTextsTest() override { clearActiveLocaleCache(); }
    void use(const AppLocale& locale) { syncActiveLocale(locale); }
};

}  // namespace

TEST_F(LandingTextsTest, EachEntryAnswersInTheActiveLanguageAtEveryCall) {
    struct Case {
        AppLocale locale;
        QString smoothingOff, magnitudeTitle, cancel, phase, saved;
    };
    // Some words are the same in two languages, such as "Cancelar"; the saved-chart message
    // differs in all three. Only the 7 is passed in, the 50 comes from the entry itself.
    const Case cases[] = {
        {AppLocale::english(), "Off", "Magnitude", "Cancel", "Phase", "Saved chart (7/50)."},
        {AppLocale::spanish(), "Off", "Magnitud", "Cancelar", "Fase", "Grafico guardado (7/50)."},
        {AppLocale::brazilianPortuguese(), "Desligado", "Magnitude", "Cancelar", "Fase", "Gráfico salvo (7/50)."},
    };
    for (const Case& c : cases) {
        use(c.locale);
        SCOPED_TRACE(c.locale.languageCode.toStdString());
        EXPECT_EQ(LandingTexts::smoothingOff(), c.smoothingOff);
        EXPECT_EQ(LandingTexts::magnitudeTitle(), c.magnitudeTitle);
        EXPECT_EQ(LandingTexts::cancelDelayButton(), c.cancel);
        EXPECT_EQ(LandingTexts::phaseTitle(), c.phase);
        EXPECT_EQ(LandingTexts::savedChartsSaved(7), c.saved);
    }
}

TEST_F(LandingTextsTest, InsertedValuesAreFormatted) {
    use(AppLocale::english());
    EXPECT_EQ(LandingTexts::delayAppliedResult(0.0123), "Applied delay: 12.30 ms");
    // 0.000125 s is 0.125 ms, halfway between two results; it goes up to 0.13, not to the even
    // 0.12.
    EXPECT_EQ(LandingTexts::delayAppliedResult(0.000125), "Applied delay: 0.13 ms");
    EXPECT_EQ(LandingTexts::secondsValue(0.5), "0.5 s");
    EXPECT_EQ(LandingTexts::decimalValue(2, 3.14159), "3.14");
    // The rate arrives as finished text, so its comma stays even in the English sentence.
    EXPECT_EQ(LandingTexts::interfaceSharedFormatNotice("44,1", 2),
              "The interface did not open in exclusive mode and runs at the Windows format: 44,1 kHz, 2 channels.");
    EXPECT_EQ(LandingTexts::startAnalysisError("busy"), "Error starting analysis: busy");
    use(AppLocale::portuguese());
    EXPECT_EQ(LandingTexts::decimalValue(2, 3.14159), "3,14");
    // 2.25 is exact in binary, so this is a true tie: it rounds up to 2,3 where rounding to even
    // would give 2,2.
    EXPECT_EQ(LandingTexts::decimalValue(1, 2.25), "2,3");
    // Unlike decimalValue, secondsValue keeps the point in Portuguese.
    EXPECT_EQ(LandingTexts::secondsValue(1.25), "1.3 s");
    EXPECT_EQ(LandingTexts::pinkNoiseVolume(40), "Nível de saída: 40%");
    EXPECT_EQ(LandingTexts::snapshotSidebarDeleted(3), "Gráfico 3 excluído.");
    use(AppLocale::spanish());
    EXPECT_EQ(LandingTexts::decimalValue(1, 0.05), "0,1");
}

TEST_F(LandingTextsTest, TheQuickGuideIsInEveryLanguage) {
    struct Case {
        AppLocale locale;
        QString tooltip, title, first, last;
    };
    const Case cases[] = {
        {AppLocale::english(), "Help", "Quick Guide", "Adjust Axis", "Top Bar"},
        {AppLocale::spanish(), "Ayuda", QString::fromUtf8("Guía rápida"), "Ajustar eje", "Barra superior"},
        {AppLocale::brazilianPortuguese(), "Ajuda", QString::fromUtf8("Guia Rápido"), "Ajustar Eixo", "Barra Superior"},
    };
    QStringList descriptions;
    for (const Case& c : cases) {
        use(c.locale);
        SCOPED_TRACE(c.locale.languageCode.toStdString());
        EXPECT_EQ(LandingTexts::helpTooltip(), c.tooltip);
        EXPECT_EQ(LandingTexts::quickGuideTitle(), c.title);
        EXPECT_EQ(LandingTexts::quickGuideEntryTitle(0), c.first);
        EXPECT_EQ(LandingTexts::quickGuideEntryTitle(LandingTexts::kQuickGuideEntries - 1), c.last);
        for (int i = 0; i < LandingTexts::kQuickGuideEntries; ++i) {
            EXPECT_FALSE(LandingTexts::quickGuideEntryTitle(i).isEmpty()) << i;
            descriptions << LandingTexts::quickGuideEntryDescription(i);
        }
        // The index one past the end gives an empty title, not an out-of-range access.
        EXPECT_TRUE(LandingTexts::quickGuideEntryTitle(LandingTexts::kQuickGuideEntries).isEmpty());
    }
    // Descriptions of all three languages are in one list, so one text left untranslated, or used
    // for two entries, makes the count fall short of three full sets.
    descriptions.removeDuplicates();
    EXPECT_EQ(descriptions.size(), 3 * LandingTexts::kQuickGuideEntries) << "each language has its own descriptions";
}
