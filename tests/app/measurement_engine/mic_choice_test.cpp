/*
 * Checks the choice of a measurement microphone from end to end: ordering and naming the options,
 * recommending one, remembering a choice, talking to the native channel and forming the question
 * put to the user. Pure functions are tested on hand-made options, the channel through fake
 * handlers, and the catalogue through a device provider over the fake loop. The stored preference
 * and the provider's selected input are the shared state that a choice changes, so the order of
 * choices within a test matters.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "screens/ai_alignment/services/mic_choice.h"
#include "services/audio_device_provider.h"
#include "support/fake_audio_loop.h"
#include "support/fake_method_channels.h"
#include "support/task_tracking.h"
#include "support/virtual_scheduler.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// Runs a task to its end from plain test code and returns its value. Tracked errors are thrown
// again as std::runtime_error with the same text, which is what a test can catch with
// EXPECT_THROW.
template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> value;
    // The task is a parameter and not a capture, so the coroutine frame owns it while it is
    // suspended.
    auto run = [&](QCoro::Task<T> t) -> QCoro::Task<void> { value = co_await std::move(t); };
    auto done = track(run(std::move(task)));
    // Replies may arrive through the Qt event loop, so events are processed until the task is
    // done. The limit of 20 rounds makes a reply that never comes fail the test and not hang it.
    for (int i = 0; i < 20 && !done->done; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(done->done);
    if (done->error) throw std::runtime_error(*done->error);
    return *value;
}

MicOption external(QString id, QString name, int number = 1) {
    return {std::move(id), std::nullopt, MicPlacement::external, std::move(name), number};
}
// Built-in options carry a data source id, external ones have none; the select call sends it along
// with the id.
MicOption builtIn(QString id, MicPlacement placement, QString name) {
    return {std::move(id), QStringLiteral("src"), placement, std::move(name), 1};
}

// A device catalogue over a recorder that lists the given inputs.
struct Catalogue {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    VirtualScheduler scheduler;
    FakeAudioLoop loop{scheduler};
    std::unique_ptr<AudioDeviceProvider> provider;

    // The provider is initialized here, after the inputs are in place, so its list holds them when
    // a test selects a device or asks a question.
    explicit Catalogue(QList<platform::RecorderInputDevice> inputs) {
        loop.state->inputs = std::move(inputs);
        provider = std::make_unique<AudioDeviceProvider>(std::make_unique<AudioDeviceService>(loop.recorders(), &prefs));
        provider->initialize();
    }
    // The microphone service has no channels, so no platform options come from it, and interface
    // questions rest on the provider's inputs alone. The catalogue is given a plain pointer to the
    // provider and must not outlive this rig.
    DeviceMicCatalog catalog() { return DeviceMicCatalog(provider.get(), MeasurementMicService(nullptr), MicChoiceStore(&prefs)); }
};

}  // namespace

TEST(MicOptions, NamesKeysAndChoiceOrder) {
    // External inputs come before built-in ones. The ids 3 and 12 are ordered as numbers (as text,
    // 12 would come first), and the id that is no number follows them. Inputs of the same name are
    // numbered in that order, so id 3 is the first USB Audio although 12 was listed before it.
    const QList<MicOption> ordered = micChoiceOrder({
        builtIn("9", MicPlacement::front, "Front"),
        external("12", "USB Audio"),
        builtIn("2", MicPlacement::back, "Back"),
        builtIn("10", MicPlacement::back, "Back"),  // a second built-in of that name is dropped
        external("3", "USB Audio"),
        external("a", "Interface"),
    });
    QStringList seen;
    for (const MicOption& o : ordered) seen << o.id + "=" + o.displayName() + "=" + o.memoryKey();
    EXPECT_EQ(seen, (QStringList{"3=USB Audio=external:1:USB Audio", "12=USB Audio · 2=external:2:USB Audio",
                                 "a=Interface=external:1:Interface", "2=Back=back", "9=Front=front"}));
    EXPECT_EQ(ordered.front().toString(), "MicOption(external:1:USB Audio, id: 3)");
}

TEST(MicOptions, RecommendedAndRememberedChoice) {
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("prefs.json"));
    MicChoiceStore store(&prefs);
    const QList<MicOption> options{builtIn("1", MicPlacement::bottom, "Bottom"), builtIn("2", MicPlacement::back, "Back"),
                                   external("5", "USB Audio")};
    // An external microphone wins over the back one, the back one over other built-in ones, and a
    // lone option is recommended whatever it is. An empty list gives no recommendation.
    EXPECT_EQ(recommendedMic(options), options[2]);
    EXPECT_EQ(recommendedMic({options[0], options[1]}), options[1]);
    EXPECT_EQ(recommendedMic({options[0]}), options[0]);
    EXPECT_FALSE(recommendedMic({}));

    store.remember(options[0], options);
    EXPECT_EQ(store.load(), QStringLiteral("bottom"));
    EXPECT_EQ(micToMeasureWith(options, store.load()), options[0]);
    store.remember(options[2], options);  // the recommended one is not stored
    // Choosing the recommended option also removes the key stored before it, so the earlier choice
    // of the bottom microphone no longer applies.
    EXPECT_FALSE(prefs.contains(MicChoiceStore::kKey));
    EXPECT_EQ(micToMeasureWith(options, QStringLiteral("front")), options[2]);  // no such option

    // Finds the option by its device id and stores its memory key: id 2 is the back microphone, so
    // the word back is stored and not the number.
    store.rememberInput("2", options);
    EXPECT_EQ(store.load(), QStringLiteral("back"));
    store.rememberInput("77", options);  // no option of that device: nothing changes
    EXPECT_EQ(store.load(), QStringLiteral("back"));
}

TEST(MicSelectionReplies, ReadFromTheNativeHandler) {
    struct Case {
        const char* name;
        QVariantMap reply;
        bool isBack;
        bool isExternal;
        std::optional<MicPlacement> placement;
    };
    // The placement is filled only for built-in or external inputs; a back data source alone sets
    // isBack and leaves it empty. A selected reply counts as back even at the bottom, and
    // isExternal overrides both isBuiltIn and the position.
    const std::vector<Case> cases = {
        {"built-in on top is unplaced", {{"port", "p"}, {"isBuiltIn", true}, {"position", "top"}}, false, false,
         MicPlacement::unplaced},
        {"back data source", {{"dataSource", "Back Microphone"}}, true, false, std::nullopt},
        {"built-in back", {{"isBuiltIn", true}, {"position", "back"}}, true, false, MicPlacement::back},
        {"selected", {{"selected", true}, {"isBuiltIn", true}, {"position", "bottom"}}, true, false, MicPlacement::bottom},
        {"external", {{"isExternal", true}, {"isBuiltIn", true}, {"position", "front"}}, false, true, MicPlacement::external},
    };
    for (const Case& c : cases) {
        const MicSelection s = MeasurementMicService::selectionFromReply(c.reply);
        EXPECT_EQ(s.isBack, c.isBack) << c.name;
        EXPECT_EQ(s.isExternal, c.isExternal) << c.name;
        EXPECT_EQ(s.placement, c.placement) << c.name;
    }
    MicSelection known = MeasurementMicService::selectionFromReply(
        {{"port", "USB"}, {"mode", MicSelection::kMeasurementMode}, {"isExternal", true}});
    EXPECT_TRUE(known.isKnown());
    EXPECT_TRUE(known.isUnprocessed());
    EXPECT_FALSE(known.processingSuspected());
    // The placement of this selection is not part of the JSON, nor is the data source, which the
    // reply didn't give.
    EXPECT_EQ(known.toJson().dump(), R"({"port":"USB","mode":"AVAudioSessionModeMeasurement","isBack":false,"isExternal":true})");
    EXPECT_FALSE(MicSelection{}.isKnown());
}

TEST(MeasurementMicChannel, NeutralWithoutHandlerOrOnErrorAndArgumentsAsSent) {
    EXPECT_EQ(await(MeasurementMicService(nullptr).selectBack()), MicSelection{});

    auto channels = std::make_shared<FakeMethodChannels>();
    MeasurementMicService service(channels);
    EXPECT_EQ(await(service.selectBack()), MicSelection{});  // no handler on the channel
    // Only selectBack fails with an error; every other method, list included, gets the same map as
    // its answer.
    channels->setHandler(MeasurementMicService::kChannelName, [](const QString& method, const QVariant&) {
        if (method == "selectBack") return std::optional(FakeMethodChannels::error("busy"));
        return std::optional(FakeMethodChannels::success(QVariantMap{{"port", "BuiltInMic"}, {"dataSource", "Front"}}));
    });
    EXPECT_EQ(await(service.selectBack()), MicSelection{});
    const MicSelection chosen = await(service.select(builtIn("4", MicPlacement::front, "Front")));
    EXPECT_EQ(chosen.port, "BuiltInMic");
    EXPECT_EQ(channels->calls().back().method, "select");
    EXPECT_EQ(channels->calls().back().arguments.toMap(), (QVariantMap{{"id", "4"}, {"dataSourceId", "src"}}));
    // The handler answers this with a map where a list is expected, which reads as no microphones
    // and not as an error.
    EXPECT_TRUE(await(service.list()).isEmpty());

    channels->setHandler(MeasurementMicService::kChannelName,
                         [](const QString&, const QVariant&) { return std::optional(FakeMethodChannels::success(42)); });
    // A platform error is turned into a neutral selection, but a successful reply of the wrong
    // type, here a number, is thrown to the caller.
    EXPECT_THROW(await(service.selectBack()), std::runtime_error);
}

TEST(MeasurementMicChannel, AReplyThatNeverComesTimesOut) {
    VirtualScheduler scheduler;
    auto channels = std::make_shared<FakeMethodChannels>();
    // Returning nullopt means that no reply is ever sent, so only the channel's own timeout of
    // 2000 ms can end the call.
    channels->setHandler("quorvalen/phone_volume", [](const QString&, const QVariant&) { return std::nullopt; });
    MethodChannel channel("quorvalen/phone_volume", channels, &scheduler, Millis(2000));
    std::optional<MethodChannel::Result> result;
    auto run = [&]() -> QCoro::Task<void> {
        auto task = channel.invoke("read");
        result = co_await std::move(task);
    };
    auto done = track(run());
    // One millisecond short of the limit, then exactly on it: the timeout fires at 2000 ms and not
    // before.
    scheduler.advance(Millis(1999));
    EXPECT_FALSE(result);
    scheduler.advance(Millis(1));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, MethodChannel::Outcome::timedOut);
}

TEST(DeviceMicCatalogQuestions, AmongInterfaces) {
    Catalogue two({{"12", "USB Audio"}, {"3", "USB Audio"}, {"0", "Built-in Microphone"}});
    two.provider->selectInputDevice("0");
    auto catalog = two.catalog();
    const auto question = await(catalog.questionFor(AlignmentEngineKind::interface));
    ASSERT_TRUE(question);
    // The built-in microphone is left out although it is the selected input; a question among
    // interfaces offers external inputs only.
    ASSERT_EQ(question->options.size(), 2);
    EXPECT_EQ(question->options[0].id, "3");
    EXPECT_EQ(question->options[0].displayName(), "USB Audio");
    EXPECT_EQ(question->options[1].displayName(), QStringLiteral("USB Audio · 2"));
    EXPECT_EQ(question->options[1].memoryKey(), "external:2:USB Audio");
    EXPECT_FALSE(question->recommended);
    EXPECT_EQ(question->preselected, question->options[0]);  // the selected input (built-in) is not among them
    EXPECT_FALSE(await(catalog.questionFor(AlignmentEngineKind::sweep)));  // no platform options

    catalog.choose(question->options[1], AlignmentEngineKind::interface, *question);
    // The id of the chosen option is the id of the input device, so the choice selects that input
    // in the provider.
    EXPECT_EQ(two.provider->selectedInputDeviceId(), QStringLiteral("12"));
    EXPECT_FALSE(two.prefs.contains(MicChoiceStore::kKey));  // only the sweep kind remembers

    // The sweep kind remembers a choice other than the preselected one.
    const MicOption back = builtIn("0", MicPlacement::back, "Back");
    const MicOption bottom = builtIn("x", MicPlacement::bottom, "Bottom");
    // The back microphone is both recommended and preselected here. Its id 0 matches an input of
    // the provider, while the bottom one's id x matches none.
    const MicQuestion microphones{{back, bottom}, back, back};
    catalog.choose(back, AlignmentEngineKind::sweep, microphones);
    EXPECT_FALSE(two.prefs.contains(MicChoiceStore::kKey));
    EXPECT_EQ(two.provider->selectedInputDeviceId(), QStringLiteral("0"));
    catalog.choose(bottom, AlignmentEngineKind::sweep, microphones);
    EXPECT_EQ(two.prefs.getString(MicChoiceStore::kKey), "bottom");
    EXPECT_EQ(two.provider->selectedInputDeviceId(), QStringLiteral("0"));  // no input device "x"

    Catalogue one({{"7", "Scarlett 2i2"}, {"0", "Built-in Microphone"}});
    one.provider->selectInputDevice("0");
    auto single = one.catalog();
    const auto asked = await(single.questionFor(AlignmentEngineKind::interface));
    ASSERT_TRUE(asked);  // not the selected input: asked about, preselected
    EXPECT_EQ(asked->preselected.id, "7");
    one.provider->selectInputDevice("7");
    // With a single interface that is already the selected input there is nothing left to choose,
    // so no question is asked.
    EXPECT_FALSE(await(single.questionFor(AlignmentEngineKind::interface)));
}
