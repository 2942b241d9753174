/*
 * Checks how declared ways and a processor's channel states become the view model: which way gets
 * which output, what a way shows when its outputs disagree, and how the finished model is searched
 * and compared. Each test builds channels with default settings, changes the few it needs, wraps
 * them in a snapshot and passes that with the declared ways to systemOnProcessor. Outputs count
 * from 0 in the data and from 1 in labels. The transducer catalogue is state shared by the whole
 * process, so the tests that use it restore it first.
 */
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "screens/system_view/processor/processor_system.h"

namespace quorvalen::testing {
namespace {

const AppLocalizations& english() { return lookupAppLocalizations(AppLocale::english()); }

// Apart from the index the channels are equal, so a setting shows as uneven only where a test has
// changed one of them.
std::vector<ChannelState> channels(int count) {
    std::vector<ChannelState> list;
    for (int i = 0; i < count; ++i) {
        ChannelState c;
        c.index = i;
        list.push_back(c);
    }
    return list;
}

// The list is taken by value and then moved, so a test that passes a named list keeps its own
// copy. Without a source and a routing the snapshot stands for inputs that haven't been read.
ProcessorSnapshot snapshotOf(std::vector<ChannelState> list, const ProcessorProfile& profile = ProcessorProfile::corvane(),
                             std::optional<InputSource> source = std::nullopt,
                             std::optional<OutputRouting> routing = std::nullopt) {
    return ProcessorSnapshot(profile, 0.0, std::move(list), source, routing);
}

// Declares a way without a transducer, the third field.
AiViaConfig way(const QString& id, const QString& role, QList<int> outputs) { return {id, role, std::nullopt, outputs}; }

TEST(SystemOnProcessor, ClaimsOutputsInDeclarationOrderAndLeavesTheRestUndeclared) {
    // Twelve channels are outputs 0 to 11. The first way gets 1 and 3, sorted and with the
    // repeated 3 dropped. The second asks for 1, already taken, and 40, out of range, so it keeps
    // 2. The third is left with nothing and disappears. The closing set names output 2 as
    // unverified, which marks the way that holds it.
    const auto model = systemOnProcessor({way("grave", "grave", {3, 1, 3}), way("agudo", "tweeter", {1, 2, 40}),
                                          way("ghost", "sub", {1, 50})},
                                         english(), snapshotOf(channels(12)), {2});
    ASSERT_EQ(model.vias.size(), 2);
    EXPECT_EQ(model.vias[0].outputs, (QList<int>{1, 3}));
    EXPECT_EQ(model.vias[0].label, "Low");
    EXPECT_EQ(model.vias[1].outputs, (QList<int>{2}));
    EXPECT_TRUE(model.vias[1].unverified);
    EXPECT_FALSE(model.vias[0].unverified);
    // Twelve outputs less the three claimed ones leaves nine, running from index 0 to index 11,
    // which is labelled 12.
    ASSERT_EQ(model.undeclaredOutputs.size(), 9);
    EXPECT_EQ(model.undeclaredOutputs.first().id, "output-0");
    EXPECT_EQ(model.undeclaredOutputs.last().label, "Output 12");
    EXPECT_EQ(model.undeclaredOutputs.last().role, "");
}

TEST(SystemOnProcessor, LabelsRolesAndOutputsInEachLanguage) {
    struct Case {
        AppLocale locale;
        QString role;
        QString label;
        QString output;
    };
    const Case cases[] = {
        {AppLocale::english(), "medio", "Mid", "Output 1"},
        {AppLocale::spanish(), "grave", "Graves", "Salida 1"},
        {AppLocale::brazilianPortuguese(), "medio", QString::fromUtf8("Médio"), QString::fromUtf8("Saída 1")},
        {AppLocale::english(), "subwoofer", "Subwoofer", "Output 1"},
        {AppLocale::english(), "driver", "Driver", "Output 1"},
    };
    for (const Case& c : cases) {
        // The way takes output 1 and leaves output 0 undeclared, so one model gives both a role
        // label and an output label to check.
        const auto model = systemOnProcessor({way("w", c.role, {1})}, lookupAppLocalizations(c.locale),
                                             snapshotOf(channels(2)), {});
        ASSERT_EQ(model.vias.size(), 1);
        EXPECT_EQ(model.vias[0].label, c.label);
        EXPECT_EQ(model.undeclaredOutputs[0].label, c.output);
    }
}

TEST(SystemOnProcessor, SharedSettingsAndUnevenOnes) {
    auto list = channels(2);
    list[1].gainDb = -3.0;
    list[0].hpfSlope = list[1].hpfSlope = Slope("24DBLKR");
    list[0].hpfFreqHz = list[1].hpfFreqHz = 80.0;
    // The low-pass frequencies match and just the slopes differ, which is enough to make the whole
    // cut uneven.
    list[0].lpfSlope = Slope("24DBLKR");
    list[1].lpfSlope = Slope("24DBBTW");
    list[0].lpfFreqHz = list[1].lpfFreqHz = 2000.0;
    list[0].delayMs = list[1].delayMs = 1.5;
    list[1].muted = true;
    list[1].polarityInverted = true;
    const SystemVia via = systemOnProcessor({way("grave", "grave", {0, 1})}, english(), snapshotOf(list), {}).vias[0];
    EXPECT_EQ(via.unevenSettings, (QSet<SystemSetting>{SystemSetting::gain, SystemSetting::lowPass, SystemSetting::mute,
                                                       SystemSetting::polarity}));
    // An uneven setting has no common value, so the field stays empty and doesn't show the value
    // of either output.
    EXPECT_FALSE(via.gainDb);
    EXPECT_FALSE(via.lowPass);
    EXPECT_FALSE(via.polarityInverted);
    ASSERT_TRUE(via.highPass);
    // A shared cut is given by its frequency, a short name made from the slope code, and the
    // steepness as a number: 24DBLKR becomes LR 24 and 24.0.
    EXPECT_EQ(*via.highPass, (SystemViaFilter{80.0, "LR 24", 24.0}));
    EXPECT_EQ(via.delayMs, 1.5);
    // One muted output of two doesn't mute the way, but the lists below still name it by its
    // index.
    EXPECT_FALSE(via.allMuted);
    EXPECT_EQ(via.mutedOutputs, (QList<int>{1}));
    EXPECT_EQ(via.invertedOutputs, (QList<int>{1}));
}

TEST(SystemOnProcessor, CutsThatAreOffCountAsNoneAndDifferOnlyAgainstOnes) {
    auto off = channels(2);
    off[0].hpfFreqHz = 30.0;  // both off, at different stored frequencies
    auto mixed = channels(2);
    // The slope is what switches a cut on: the list above sets a frequency alone and stays off.
    // Output 0 keeps its default slope, so here an active cut meets none.
    mixed[1].hpfSlope = Slope("12DBBTW");
    mixed[1].hpfFreqHz = 100.0;
    const SystemVia allOff = systemOnProcessor({way("w", "sub", {0, 1})}, english(), snapshotOf(off), {}).vias[0];
    const SystemVia oneOn = systemOnProcessor({way("w", "sub", {0, 1})}, english(), snapshotOf(mixed), {}).vias[0];
    EXPECT_FALSE(allOff.highPass);
    EXPECT_FALSE(allOff.unevenSettings.contains(SystemSetting::highPass));
    EXPECT_TRUE(oneOn.unevenSettings.contains(SystemSetting::highPass));
}

TEST(SystemOnProcessor, RoutingTextsFollowTheInputSource) {
    OutputRouting routing;
    const auto& sarvik = ProcessorProfile::sarvik();
    const auto choiceA = sarvik.routingChoicesFor(InputSource::rca).front();
    const auto choiceBt = sarvik.routingChoicesFor(InputSource::bluetooth).front();
    // Under the custom source each output can listen to a different input, so the texts carry the
    // input's name in front. Under a single source that prefix would say nothing new and is left
    // out.
    routing.bySource[InputSource::custom] = {choiceA.wire, choiceBt.wire};
    routing.bySource[InputSource::rca] = {choiceA.wire, choiceA.wire};

    const auto custom =
        systemOnProcessor({way("w", "sub", {0, 1})}, english(), snapshotOf(channels(2), sarvik, InputSource::custom, routing), {});
    EXPECT_EQ(custom.vias[0].inputs, (QList<std::optional<QString>>{"RCA " + choiceA.label, "BT " + choiceBt.label}));
    EXPECT_TRUE(custom.vias[0].unevenSettings.contains(SystemSetting::routing));

    const auto rca =
        systemOnProcessor({way("w", "sub", {0, 1})}, english(), snapshotOf(channels(2), sarvik, InputSource::rca, routing), {});
    EXPECT_EQ(rca.vias[0].inputs, (QList<std::optional<QString>>{choiceA.label, choiceA.label}));
    EXPECT_FALSE(rca.vias[0].unevenSettings.contains(SystemSetting::routing));

    const auto unread = systemOnProcessor({way("w", "sub", {0, 1})}, english(), snapshotOf(channels(2), sarvik), {});
    // The profile offers routing but no source was read: there is still one entry per output, each
    // without a value.
    EXPECT_EQ(unread.vias[0].inputs, (QList<std::optional<QString>>{std::nullopt, std::nullopt}));

    const auto none = systemOnProcessor({way("w", "sub", {0, 1})}, english(), snapshotOf(channels(2)), {});
    // The default profile gives no list at all, which keeps a processor without routing apart from
    // one whose routing is unknown.
    EXPECT_TRUE(none.vias[0].inputs.isEmpty());
    EXPECT_FALSE(none.vias[0].unevenSettings.contains(SystemSetting::routing));
}

TEST(SystemOnProcessor, TransducerOfTheCatalogue) {
    // Another test in the same process may have replaced the catalogue. The id is then read from
    // its first entry, so no particular class is assumed.
    TransducerCatalog::restoreBuiltIn();
    const QString known = TransducerCatalog::builtIn().front().id;
    AiViaConfig declared{"grave", "grave", ViaTransducer{known, 2}, {0}};
    AiViaConfig unknown{"agudo", "driver", ViaTransducer{"no-such-class", 1}, {1}};
    const auto model = systemOnProcessor({declared, unknown}, english(), snapshotOf(channels(2)), {});
    ASSERT_TRUE(model.vias[0].transducerClass);
    EXPECT_EQ(model.vias[0].transducerClass->id, known);
    EXPECT_EQ(model.vias[0].transducerCount, 2);
    // An id the catalogue doesn't know leaves the class empty, but the declared driver count is
    // kept.
    EXPECT_FALSE(model.vias[1].transducerClass);
    EXPECT_EQ(model.vias[1].transducerCount, 1);
    EXPECT_EQ(model.undeclaredOutputs.size(), 0);
}

TEST(SystemViewModel, LookupsAndLongestSetback) {
    auto list = channels(6);
    list[1].delayMs = 2.5;
    list[2].delayMs = 1.0;
    list[3].delayMs = 4.0;  // uneven with output 4
    // The way called output-5 claims no output, so it is dropped and output 5 stays undeclared
    // under that very id. The empty role checked below shows that the card is the output's and not
    // the way's.
    const auto model = systemOnProcessor({way("a", "sub", {0}), way("b", "grave", {1}), way("c", "medio", {2}),
                                          way("d", "tweeter", {3, 4}), way("output-5", "driver", {})},
                                         english(), snapshotOf(list), {});
    // The last way's two outputs disagree, so it has no common delay and its 4.0 is passed over;
    // the longest of the rest is 2.5.
    EXPECT_EQ(model.longestSetbackMs(), 2.5);
    EXPECT_EQ(model.cardOf("b")->id, "b");
    EXPECT_EQ(model.cardOf("output-5")->role, "");
    EXPECT_FALSE(model.cardOf("zz"));
    EXPECT_FALSE(model.hasCardOf("zz"));
    EXPECT_TRUE(model.hasCardOf("output-5"));

    SystemViewModel withUndeclaredAlike = model;
    SystemVia same = model.vias[0];
    same.id = "output-5";
    same.label = "Shadow";
    withUndeclaredAlike.vias << same;
    EXPECT_EQ(withUndeclaredAlike.cardOf("output-5")->label, "Output 6");  // the undeclared output wins
    // The search by way looks at declared ways alone, so the same id gives the other entry here.
    EXPECT_EQ(withUndeclaredAlike.viaById("output-5")->label, "Shadow");

    // Without ways there is nothing to set back, and the result is empty and not 0.
    EXPECT_FALSE(systemOnProcessor({}, english(), snapshotOf(channels(2)), {}).longestSetbackMs());
    auto zero = channels(2);
    zero[1].delayMs = 1.0;
    // The single way has uneven delays, so again there is no value, neither the 1.0 nor the
    // default of the other output.
    EXPECT_FALSE(systemOnProcessor({way("a", "sub", {0, 1})}, english(), snapshotOf(zero), {}).longestSetbackMs());
}

TEST(SystemViewModel, ComparesAndHashesByValue) {
    TransducerCatalog::restoreBuiltIn();
    const auto& classes = TransducerCatalog::builtIn();
    const auto a = systemOnProcessor({{"g", "grave", ViaTransducer{classes[0].id, 1}, {0, 1}}}, english(),
                                     snapshotOf(channels(3)), {});
    // The outputs are declared in the reverse order and end up sorted, so both models must be
    // equal. Equal ways must also hash alike, or hashed containers would keep both.
    const auto b = systemOnProcessor({{"g", "grave", ViaTransducer{classes[0].id, 1}, {1, 0}}}, english(),
                                     snapshotOf(channels(3)), {});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a.vias[0]), qHash(b.vias[0]));
    SystemVia other = a.vias[0];
    other.transducerClass = classes[1];
    EXPECT_NE(other, a.vias[0]);
    SystemVia sameId = a.vias[0];
    // Changes the copy of the class held by this way; the catalogue entry keeps its value.
    sameId.transducerClass->hpfMinHz += 1.0;  // only the id takes part
    EXPECT_EQ(sameId, a.vias[0]);
    EXPECT_NE(a, systemOnProcessor({}, english(), snapshotOf(channels(3)), {}));
}

}  // namespace
}  // namespace quorvalen::testing
