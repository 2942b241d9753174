/*
 * Checks the catalogue of loudspeaker classes: lookup by id, labels, drawing scales, order, the
 * default for a role, and the reading of a list sent by the service. The catalogue is static state
 * that applyRemote replaces for all later lookups, so the fixture puts the built-in list back
 * after a test. Labels follow the active locale, which starts as English in each test.
 */
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/models/model_read_error.h"
#include "screens/ai_alignment/models/transducer_catalog.h"

namespace quorvalen {
namespace {

using nlohmann::json;

class TransducerCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { syncActiveLocale(AppLocale::fromTag("en")); }
    // GoogleTest runs this after a failed ASSERT too, so neither a replaced catalogue nor a
    // changed language reaches the next test.
    void TearDown() override {
        TransducerCatalog::restoreBuiltIn();
        clearActiveLocaleCache();
    }
};

TEST_F(TransducerCatalogTest, BuiltInClassesAndTheirLabels) {
    EXPECT_EQ(TransducerCatalog::builtIn().size(), 21);
    const auto cone = TransducerCatalog::byId("cone-6-seca");
    // ASSERT stops the test here, because the lines below dereference cone.
    ASSERT_TRUE(cone);
    EXPECT_EQ(cone->family, TransducerFamily::cone);
    EXPECT_EQ(cone->hpfMinHz, 50.0);
    EXPECT_EQ(cone->lpfMaxHz, 8000.0);
    EXPECT_EQ(cone->sizeIn, 6.0);
    const std::vector<std::pair<const char*, QString>> labels = {
        {"cone-6-seca", "6\" woofer"},
        {"cone-18-subwoofer", "18\" subwoofer"},
        {"driver-2-titanio", "2\" titanium driver"},
        {"driver-1-fenolico", "1\" phenolic driver"},
        {"tweeter-domo_075pol", "3/4\" dome tweeter"},
        {"tweeter-domo_1pol", "1\" dome tweeter"},
        {"tweeter-super_tweeter", "Super tweeter"},
    };
    for (const auto& [id, label] : labels)
        EXPECT_EQ(TransducerCatalog::byId(id)->label().toStdString(), label.toStdString()) << id;
    EXPECT_FALSE(TransducerCatalog::byId("cone-7-seca"));
    EXPECT_FALSE((ViaTransducer{"nope", 1}).transducerClass());
}

// The last field is the owner's name, which replaces the whole label when set. Without it the
// variant picks the word: seca gives a woofer, full_range is shown with a space, and an empty
// variant counts as none. The variant fita has no word of its own, so the label falls back to the
// family, and a cone with neither variant nor name shows its size alone.
TEST_F(TransducerCatalogTest, LabelsWithoutSizeOrWithOtherVariants) {
    struct Case {
        TransducerClass transducer;
        const char* label;
    };
    const std::vector<Case> cases = {
        {{"c", TransducerFamily::cone, 40, 400, 15.0, std::nullopt, std::nullopt}, "15\""},
        {{"c", TransducerFamily::cone, 40, 400, std::nullopt, QString("full_range"), std::nullopt}, "Cone full range"},
        {{"c", TransducerFamily::cone, 40, 400, 6.5, QString("seca"), std::nullopt}, "6,5\" woofer"},
        {{"d", TransducerFamily::compressionDriver, 500, 8000, std::nullopt, QString(""), std::nullopt}, "Driver"},
        {{"t", TransducerFamily::tweeter, 3000, 20000, 1.5, QString("fita"), std::nullopt}, "1,5\" tweeter"},
        {{"t", TransducerFamily::tweeter, 3000, 20000, std::nullopt, std::nullopt, std::nullopt}, "Tweeter"},
        {{"t", TransducerFamily::tweeter, 3000, 20000, std::nullopt, std::nullopt, QString("Ribbon X")}, "Ribbon X"},
    };
    for (const Case& item : cases) EXPECT_EQ(item.transducer.label().toStdString(), item.label);
}

// Values close to 3/4 or to a whole number snap to it, so 0.755 gives 3/4 and 12.004 gives 12.
// Others are rounded to one decimal: 2.25 becomes 2,3. The comma stays even in English, so the
// active locale must not reach this formatting.
TEST_F(TransducerCatalogTest, InchesKeepTheDecimalCommaInEveryLanguage) {
    const std::vector<std::pair<double, QString>> cases = {
        {0.75, "3/4"}, {0.755, "3/4"}, {6.5, "6,5"}, {12.0, "12"}, {12.004, "12"}, {2.25, "2,3"}};
    for (const char* tag : {"en", "es", "pt"}) {
        syncActiveLocale(AppLocale::fromTag(tag));
        for (const auto& [inches, text] : cases) EXPECT_EQ(formatInches(inches), text) << tag << " " << inches;
    }
    // Portuguese also moves the size behind the name, so a translation changes the word order and
    // not just the words.
    syncActiveLocale(AppLocale::fromTag("pt"));
    EXPECT_EQ(TransducerCatalog::byId("driver-2-titanio")->label().toStdString(), "Driver titânio 2\"");
}

// Drivers start at 0.58 and gain 0.2 for 3 inches, so 2 inches give about 0.713. Cones start at
// 0.34 and gain 0.66 over 21 inches, so 8 inches give about 0.591 and 21 inches exactly 1.
TEST_F(TransducerCatalogTest, DrawScales) {
    const std::vector<std::pair<const char*, double>> cases = {{"driver-2-titanio", 0.58 + 2.0 / 3.0 * 0.2},
                                                               {"cone-21-subwoofer", 1.0},
                                                               {"cone-8-seca", 0.34 + 8.0 / 21.0 * 0.66},
                                                               {"tweeter-domo_075pol", 0.34}};
    for (const auto& [id, scale] : cases) EXPECT_NEAR(TransducerCatalog::byId(id)->drawScale(), scale, 1e-9) << id;
    EXPECT_NEAR(TransducerCatalog::byId("driver-2-titanio")->drawScale(), 0.713, 0.001);
    // By the same slope 4 inches would give about 0.847, so the expected 0.82 shows the upper
    // limit for drivers.
    TransducerClass big{"d", TransducerFamily::compressionDriver, 500, 8000, 4.0, std::nullopt, std::nullopt};
    EXPECT_DOUBLE_EQ(big.drawScale(), 0.82);
}

// The order runs from the lowest band to the highest. An unknown role gets the same default as
// grave, so a caller always has a class id to work with.
TEST_F(TransducerCatalogTest, OrderAndDefaults) {
    const QList<TransducerClass> ordered = TransducerCatalog::orderedByBand();
    EXPECT_EQ(ordered[0].id, "cone-21-subwoofer");
    EXPECT_EQ(ordered[1].id, "cone-18-subwoofer");
    EXPECT_EQ(ordered.back().id, "tweeter-super_tweeter");
    const std::vector<std::pair<const char*, const char*>> defaults = {
        {"sub", "cone-18-subwoofer"}, {"grave", "cone-15-seca"},        {"medio", "cone-10-seca"},
        {"driver", "driver-2-titanio"}, {"tweeter", "tweeter-super_tweeter"}, {"other", "cone-15-seca"}};
    for (const auto& [role, id] : defaults) EXPECT_EQ(TransducerCatalog::defaultClassIdFor(role), id) << role;
}

TEST_F(TransducerCatalogTest, ServiceClassesAreReadStrictly) {
    // A bad entry is dropped alone: x-2 has an empty band, x-3 no family, x-5 no upper limit, one
    // has an empty id and one is not an object, which leaves x-1 and x-4. Microphone keys are
    // reduced to their number, so vias4 becomes 4. The key x has no number, and 2_vias has only a
    // blank text, so both go.
    const RemoteTransducerCatalog catalog = RemoteTransducerCatalog::fromJson(json::parse(R"({"classes": [
        {"id": "x-1", "family": "cone", "hpfMinHz": 30, "lpfMaxHz": 300, "sizeIn": 12, "displayName": " Big "},
        {"id": "x-2", "family": "cone", "hpfMinHz": 200, "lpfMaxHz": 200},
        {"id": "x-3", "hpfMinHz": 20, "lpfMaxHz": 200},
        {"id": "", "family": "tweeter", "hpfMinHz": 20, "lpfMaxHz": 200},
        {"id": "x-4", "family": "driver_compressao", "hpfMinHz": 600, "lpfMaxHz": 9000, "displayName": "  "},
        {"id": "x-5", "family": "tweeter", "hpfMinHz": 3000},
        "not a class"],
      "microphone": {"3": {"posicionamentoPt": "a 1 m"}, "vias4": {"distanciaMinM": 1.5}, "x": {"posicionamentoPt": "b"},
                     "2_vias": {"posicionamentoPt": "  "}}})"));
    ASSERT_EQ(catalog.classes.size(), 2);
    EXPECT_EQ(catalog.classes[0].ownerName, "Big");
    EXPECT_EQ(catalog.classes[0].label(), "Big");
    // A name of blanks counts as no name, so the label falls back to the family.
    EXPECT_FALSE(catalog.classes[1].ownerName);
    EXPECT_EQ(catalog.classes[1].label(), "Driver");
    EXPECT_EQ(catalog.microphone.keys(), (QList<int>{3, 4}));
    EXPECT_EQ(catalog.microphone.value(4).distanciaMinM, 1.5);

    // A wrong type is not skipped like an incomplete entry: it throws, while a missing list just
    // reads as empty.
    EXPECT_THROW(RemoteTransducerCatalog::fromJson(json::parse(R"({"classes": {}})")), ModelTypeError);
    EXPECT_THROW(TransducerClass::fromRemoteJson(
                     json::parse(R"({"id": "a", "family": "cone", "hpfMinHz": "30", "lpfMaxHz": 300})")),
                 ModelTypeError);
    EXPECT_TRUE(RemoteTransducerCatalog::fromJson(json::object()).classes.isEmpty());
}

TEST_F(TransducerCatalogTest, ANonEmptyServiceListReplacesTheCatalogue) {
    // An empty list changes nothing, so an answer without usable classes cannot empty the
    // catalogue.
    TransducerCatalog::applyRemote({});
    EXPECT_TRUE(TransducerCatalog::byId("cone-6-seca"));
    TransducerCatalog::applyRemote({{"x-1", TransducerFamily::cone, 30, 300, 12.0, std::nullopt, std::nullopt}});
    EXPECT_FALSE(TransducerCatalog::byId("cone-6-seca"));
    // The via holds an id and not the class, so it resolves against whichever list is current at
    // the time of the call.
    EXPECT_EQ((ViaTransducer{"x-1", 2}).transducerClass()->lpfMaxHz, 300.0);
    EXPECT_EQ(TransducerCatalog::current().size(), 1);
}

}  // namespace
}  // namespace quorvalen
