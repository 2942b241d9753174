/*
 * Covers the row that shows where the phone's sound goes and which input the processor listens to.
 * The first tests check the parts alone: placing an output by kind and name, reading it over the
 * platform channel, and merging change sources. The InputRowTest cases then put the whole row on a
 * page over the shared connection, with a test audio session whose device list they replace. Phone
 * reading and processor input meet in the Bluetooth hint, shown when the sound reaches the
 * processor's receiver while another input is selected.
 */
#include <QVBoxLayout>

#include "screens/device_control/input_row/input_source_selector.h"
#include "screens/device_control/input_row/phone_sound.h"
#include "screens/device_control/input_row/phone_sound_button.h"
#include "screens/device_control/input_row/processor_input_row.h"
#include "screens/device_control/quick_panel/status_overview.h"
#include "screens/device_control/services/device_control_controller.h"
#include "services/main_measurement_activity.h"
#include "shared_connection_fixture.h"
#include "support/fake_method_channels.h"
#include "support/run_task.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen::testing {
namespace {

// One row of the table below. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits or underscores. A null profile stands for a processor that has not been
// read.
struct ReadingCase {
    const char* name;
    OutputKind kind;
    std::optional<QString> deviceName;
    const ProcessorProfile* profile;
    PhoneSoundReading expected;
};

class PhoneSoundReadingTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(PhoneSoundReadingTest, PlacesTheOutput) {
    const ReadingCase& c = GetParam();
    const ActiveAudioOutput output{c.kind, c.deviceName, 2, std::nullopt};
    // A mismatch also prints the reading as text, next to googletest's own output for the two
    // values.
    EXPECT_EQ(PhoneSoundReading::of(output, c.profile), c.expected) << PhoneSoundReading::of(output, c.profile).toString().toStdString();
}

// Inside InputRowTest the name sarvik means the fixture's simulated processor, which hides this
// pointer.
const ProcessorProfile* const sarvik = &ProcessorProfile::sarvik();
const ProcessorProfile* const corvane = &ProcessorProfile::corvane();
constexpr auto onProcessor = PhoneSoundPlace::onProcessor;
constexpr auto elsewhere = PhoneSoundPlace::elsewhere;

// A name counts as the processor's when, after leading blanks and ignoring case, it starts with
// the model word followed by a separator: "Sarvik_Living room" and "  sarvik 2" match, while
// "Sarviks-1" goes on with a letter and "Headphones sarvik" starts with another word. The kind
// must be Bluetooth music or low energy, so a call is elsewhere even under a matching name. A
// model without an input choice and a missing profile also give elsewhere. The accepted name is
// kept exactly as received, and the phone's speaker carries none.
INSTANTIATE_TEST_SUITE_P(
    Outputs, PhoneSoundReadingTest,
    ::testing::Values(
        ReadingCase{"token", OutputKind::bluetoothMusic, "sarvik-1234", sarvik, {onProcessor, "sarvik-1234"}},
        ReadingCase{"upperCase", OutputKind::bluetoothMusic, "SARVIK-1234", sarvik, {onProcessor, "SARVIK-1234"}},
        ReadingCase{"underscore", OutputKind::bluetoothMusic, "Sarvik_Living room", sarvik, {onProcessor, "Sarvik_Living room"}},
        ReadingCase{"space", OutputKind::bluetoothMusic, "  sarvik 2", sarvik, {onProcessor, "  sarvik 2"}},
        ReadingCase{"lowEnergy", OutputKind::bluetoothLe, "Sarvik-9", sarvik, {onProcessor, "Sarvik-9"}},
        ReadingCase{"otherWord", OutputKind::bluetoothMusic, "Headphones sarvik", sarvik, {elsewhere, "Headphones sarvik"}},
        ReadingCase{"prefixOnly", OutputKind::bluetoothMusic, "Sarviks-1", sarvik, {elsewhere, "Sarviks-1"}},
        ReadingCase{"noInputChoice", OutputKind::bluetoothMusic, "Corvane-1", corvane, {elsewhere, "Corvane-1"}},
        ReadingCase{"unread", OutputKind::bluetoothMusic, "sarvik-1", nullptr, {elsewhere, "sarvik-1"}},
        ReadingCase{"call", OutputKind::bluetoothCall, "sarvik-1234", sarvik, {elsewhere, "sarvik-1234"}},
        ReadingCase{"cable", OutputKind::cable, "Line Out", sarvik, {elsewhere, "Line Out"}},
        ReadingCase{"speaker", OutputKind::speaker, "Speaker", sarvik, {PhoneSoundPlace::onPhone, std::nullopt}},
        ReadingCase{"unknown", OutputKind::unknown, "x", sarvik, PhoneSoundReading::unknown()}),
    [](const auto& info) { return std::string(info.param.name); });

// The order of the places is fixed here as well as equality. A reading without a name differs from
// one with a name and prints it as null.
TEST(PhoneSoundReadingTest, ComparesAndPrintsAsAValue) {
    EXPECT_LT(PhoneSoundPlace::onProcessor, PhoneSoundPlace::elsewhere);
    EXPECT_LT(PhoneSoundPlace::elsewhere, PhoneSoundPlace::onPhone);
    EXPECT_LT(PhoneSoundPlace::onPhone, PhoneSoundPlace::unknown);
    const PhoneSoundReading a{elsewhere, "Car"};
    EXPECT_EQ(a, (PhoneSoundReading{elsewhere, "Car"}));
    EXPECT_NE(a, (PhoneSoundReading{elsewhere, "Bike"}));
    EXPECT_NE(a, (PhoneSoundReading{elsewhere, std::nullopt}));
    EXPECT_EQ(a.toString(), "PhoneSoundReading(PhoneSoundPlace.elsewhere, Car)");
    EXPECT_EQ(PhoneSoundReading::unknown().toString(), "PhoneSoundReading(PhoneSoundPlace.unknown, null)");
}

// The native side of the phone-sound channel as the test plays it.
struct ChannelFixture {
    // The handler registered below captures this object, so it has to stay where it was built. It
    // reads level and media at the time of each call, which lets a test change the answer between
    // two reads.
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    int level = 33;
    QVariant media;

    ChannelFixture() {
        channels->setHandler(PhoneSoundChannel::kName, [this](const QString& method, const QVariant&) {
            // The level is returned for "sdkLevel" and the media value for any other method. An
            // invalid QVariant, the starting value of media, plays an empty answer.
            return std::optional(FakeMethodChannels::success(method == "sdkLevel" ? QVariant(level) : media));
        });
    }
    int callsOf(const QString& method) const {
        int count = 0;
        // Each comparison adds 0 or 1, so the sum is the number of matching calls.
        for (const auto& call : channels->calls()) count += call.method == method;
        return count;
    }
};

TEST(PhoneSoundChannelTest, AsksTheLevelOnceAndReadsTheMediaOutputAboveIt) {
    ChannelFixture native;
    // The answer names a type alone. The missing name is read as nullopt and the missing channel
    // count as 2, where the second answer supplies both itself.
    native.media = QVariantMap{{"type", "bluetoothA2dp"}};
    PhoneSound probe(native.channels);
    const auto first = runTask(probe.readAndroidMediaOutput());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, (AndroidMediaOutput{"bluetoothA2dp", std::nullopt, 2}));
    native.media = QVariantMap{{"type", "usbAudio"}, {"name", "Interface"}, {"channels", 4}};
    EXPECT_EQ(runTask(probe.readAndroidMediaOutput()), (AndroidMediaOutput{"usbAudio", "Interface", 4}));
    // Two reads made two media calls but a single level call: the probe remembers the level after
    // asking once.
    EXPECT_EQ(native.callsOf("sdkLevel"), 1);
    EXPECT_EQ(native.callsOf("readMediaOutput"), 2);

    native.media = QVariant();
    EXPECT_EQ(runTask(probe.readAndroidMediaOutput()), std::nullopt) << "no answer is no output";
    // Three malformed answers: a map without a type, a type that is not known, and a bare string
    // where a map is expected. Each is an error, unlike the empty answer above, which just means
    // no output.
    for (const QVariant& bad : {QVariant(QVariantMap{{"name", "x"}}), QVariant(QVariantMap{{"type", "toaster"}}),
                                QVariant(QStringLiteral("bluetoothA2dp"))}) {
        native.media = bad;
        EXPECT_THROW(runTask(probe.readAndroidMediaOutput()), PhoneSoundChannelError);
    }
}

// Level 32 is the last one at which the media call is not made; 33, used by the test above, is the
// first at which it is. The prepared answer must stay unread, so the result is empty.
TEST(PhoneSoundChannelTest, AtLevel32OrBelowNoMediaOutputIsAsked) {
    ChannelFixture native;
    native.level = 32;
    native.media = QVariantMap{{"type", "bluetoothA2dp"}};
    PhoneSound probe(native.channels);
    EXPECT_EQ(runTask(probe.readAndroidMediaOutput()), std::nullopt);
    EXPECT_EQ(native.callsOf("readMediaOutput"), 0);
}

// A channel nobody answers and a missing channel object both end in the same error type, so a
// caller needs one handler for the two.
TEST(PhoneSoundChannelTest, WithoutAHandlerTheCallsFail) {
    PhoneSound probe(std::make_shared<FakeMethodChannels>());
    EXPECT_THROW(runTask(probe.sdkLevel()), PhoneSoundChannelError);
    PhoneSound unregistered(nullptr);
    EXPECT_THROW(runTask(unregistered.readAndroidMediaOutput()), PhoneSoundChannelError);
}

TEST(MergedChangesTest, ForwardsEverySourceAndEndsThemAll) {
    std::vector<std::function<void()>> fire(2);
    int ended = 0;
    // Makes a source that stores its listener in fire[i], so the test can trigger it by hand, and
    // returns a function that counts its ending. The index is captured by value because the
    // parameter is gone once source returns.
    const auto source = [&](int i) {
        return ChangeSource([&, i](std::function<void()> onChange) {
            fire[i] = std::move(onChange);
            return std::function<void()>([&ended] { ++ended; });
        });
    };
    int heard = 0;
    auto end = merged({source(0), source(1)})([&heard] { ++heard; });
    fire[0]();
    fire[1]();
    fire[1]();
    // One change from the first source and two from the second: changes are passed on one for one,
    // not joined together.
    EXPECT_EQ(heard, 3);
    end();
    // The single end function has to release both sources.
    EXPECT_EQ(ended, 2);
}

// The input row over the app-wide connection to the simulated Sarvik, with a test audio session.
class InputRowTest : public SharedConnectionFixture {
protected:
    QList<AudioSessionDevice> devices;
    int deviceReads = 0;
    bool sessionOpen = false;
    QWidget* host = nullptr;
    ProcessorInputRow* row = nullptr;

    void TearDown() override {
        // This flag is shared by the whole process, not held by the fixture. Left set, it would
        // keep the rows of later tests held.
        MainMeasurementActivity::running().setValue(false);
        while (app.navigator().canPop()) app.navigator().pop();
        SharedConnectionFixture::TearDown();
    }

    // Connect first if the row is to show a reading: it takes the shared controller as it stands.
    // Leaving the session empty gives a row that cannot read the phone's output at all.
    void showRow(std::optional<PhoneSound::Session> session) {
        host = new QWidget;
        auto* column = new QVBoxLayout(host);
        column->setContentsMargins(16, 16, 16, 16);
        // The last part reads sessionOpen when it is called, so a test can open an alignment
        // session after the row has been built.
        ProcessorInputRow::Parts parts{nullptr, std::move(session), [this] { return sessionOpen; }};
        row = new ProcessorInputRow(clock, QuorvalenTheme::of(&app.window()).processorAccent, std::move(parts), host);
        column->addWidget(row);
        column->addStretch(1);
        app.navigator().pushPage(host, QStringLiteral("input_row_host"));
        row->setController(shared->controller());
        settle(Millis(100));
    }

    // Returns the current content of devices and counts the call, so tests can tell whether a tap
    // led to a new read.
    PhoneSound::Session testSession() {
        return {[this] {
                    ++deviceReads;
                    return devices;
                },
                nullptr};
    }

    // Needs showRow first, since it uses the row. Replacing the list tells the row nothing, so it
    // is made to read again explicitly.
    void listenTo(AudioSessionDeviceType type, const QString& name) {
        devices = {AudioSessionDevice{type, name, true, 2}};
        row->phoneSound().reread();
        settle(Millis(50));
    }

    bool shownKey(const QString& key) { return find(key) != nullptr; }
};

TEST_F(InputRowTest, TheProcessorsReceiverLightsTheBluetoothHint) {
    connectSarvik();
    showRow(testSession());
    listenTo(AudioSessionDeviceType::bluetoothA2dp, "sarvik-1234");
    EXPECT_EQ(row->reading(), (PhoneSoundReading{onProcessor, "sarvik-1234"}));
    EXPECT_TRUE(shownKey("phone_sound_onProcessor"));
    EXPECT_TRUE(shownKey("phone_sound_check"));
    EXPECT_EQ(find<QLabel>("phone_sound_name")->toolTip(), "sarvik-1234") << "the shown name may be cut";
    // The hint needs two things together: the phone's sound goes to the processor's receiver, and
    // the processor listens to an input other than Bluetooth.
    EXPECT_TRUE(shownKey("input_source_bluetooth_hint")) << "the processor listens to RCA";
    shoot("input_row_phone_on_processor");

    // Over the optical input too; not once the processor listens to Bluetooth.
    auto optical = slotOf(shared->controller()->setInputSource(InputSource::optical));
    settle(Millis(3000));
    ASSERT_EQ(shared->controller()->snapshot()->inputSource(), InputSource::optical);
    EXPECT_TRUE(shownKey("input_source_bluetooth_hint"));
    click("input_source_bluetooth");
    // Checked before any settle: the hint goes as soon as the switch starts, not when the
    // processor confirms it.
    EXPECT_FALSE(shownKey("input_source_bluetooth_hint")) << "no pulse while a switch runs";
    settle(Millis(3000));
    ASSERT_EQ(shared->controller()->snapshot()->inputSource(), InputSource::bluetooth);
    EXPECT_FALSE(shownKey("input_source_bluetooth_hint"));
    auto back = slotOf(shared->controller()->setInputSource(InputSource::rca));
    settle(Millis(3000));
    EXPECT_TRUE(shownKey("input_source_bluetooth_hint"));
    // Holding hides the hint although both its conditions are met, and marks the selector and the
    // phone button as held.
    row->setHeld(true);
    EXPECT_FALSE(shownKey("input_source_bluetooth_hint")) << "held";
    EXPECT_TRUE(shownKey("input_source_held"));
    EXPECT_TRUE(shownKey("phone_sound_held"));
    row->setHeld(false);

    // Same device name, but now as a call connection. Music does not take that path, so the place
    // changes to elsewhere and the hint goes out.
    listenTo(AudioSessionDeviceType::bluetoothSco, "sarvik-1234");
    EXPECT_EQ(row->reading().place, elsewhere) << "a call output";
    EXPECT_FALSE(shownKey("input_source_bluetooth_hint"));
    EXPECT_TRUE(shownKey("phone_sound_elsewhere"));
    shoot("input_row_phone_elsewhere");

    listenTo(AudioSessionDeviceType::builtInSpeaker, "Speaker");
    EXPECT_EQ(row->reading(), (PhoneSoundReading{PhoneSoundPlace::onPhone, std::nullopt}));
    EXPECT_TRUE(shownKey("phone_sound_onPhone"));
    EXPECT_EQ(row->phoneSoundButton()->button()->accessibleDescription(), "This phone");
    EXPECT_FALSE(shownKey("phone_sound_name"));
    shoot("input_row_phone_on_phone");
}

TEST_F(InputRowTest, AHeldButtonIgnoresTapsAndAFreeOneReadsAgain) {
    connectSarvik();
    showRow(testSession());
    QAbstractButton* button = row->phoneSoundButton()->button();
    int reads = deviceReads;
    click(button);
    EXPECT_EQ(deviceReads, reads + 1) << "no output choice here: the tap reads the output again";

    // The flag reaches the button directly, with no settle needed. A held button is disabled, so
    // the tap below causes no read.
    MainMeasurementActivity::running().setValue(true);
    EXPECT_TRUE(row->phoneSoundButton()->held());
    EXPECT_TRUE(shownKey("phone_sound_held"));
    EXPECT_FALSE(button->isEnabled());
    reads = deviceReads;
    click(button);
    EXPECT_EQ(deviceReads, reads) << "held while the main measurement runs";
    MainMeasurementActivity::running().setValue(false);

    // The main measurement is over by now, so the open session alone has to stop the choice. The
    // method is called directly because the button's own state is not what is tested.
    sessionOpen = true;
    row->openSystemChoice();
    EXPECT_EQ(deviceReads, reads) << "an open alignment session";
}

TEST_F(InputRowTest, WithoutAnAudioSessionTheFaceIsTheMusicNote) {
    connectSarvik();
    // With no session there is nothing to read, so the reading stays unknown and the hint has no
    // ground to appear.
    showRow(std::nullopt);
    EXPECT_EQ(row->reading(), PhoneSoundReading::unknown());
    EXPECT_TRUE(shownKey("phone_sound_unknown"));
    EXPECT_FALSE(shownKey("input_source_bluetooth_hint"));
    shoot("input_row_phone_unknown");
}

TEST_F(InputRowTest, ASwitchOnItsWayAndOneNotConfirmed) {
    connectSarvik();
    showRow(testSession());
    InputSourceSelector* selector = row->selector();
    // A slow reply keeps the switch open long enough to look at its intermediate state.
    sarvik.setReplyLatency(Millis(400));
    click("input_source_bluetooth");
    EXPECT_TRUE(shownKey("input_source_bluetooth_on_its_way"));
    // No second switch can be started while one runs, yet the row keeps its full opacity; dimming
    // is reserved for an unknown source.
    for (InputSource source : InputSourceSelector::kOrder) EXPECT_FALSE(selector->option(source)->isEnabled());
    EXPECT_DOUBLE_EQ(selector->rowOpacity(), 1.0);
    EXPECT_EQ(selector->option(InputSource::bluetooth)->look().color, QuorvalenTheme::of(row).processorAccent);
    shoot("input_source_on_its_way");
    settle(Millis(6000));
    EXPECT_FALSE(shownKey("input_source_bluetooth_on_its_way"));
    EXPECT_TRUE(selector->option(InputSource::bluetooth)->look().selected);

    sarvik.setReplyLatency(Millis(20));
    // Commands containing "SRC" are received but take no effect. The selection therefore stays on
    // Bluetooth, and the optical option is marked as not confirmed.
    sarvik.setLandingRule([](const QString& command) { return !command.contains("SRC"); });
    click("input_source_optical");
    settle(Millis(6000));
    EXPECT_TRUE(shownKey("input_source_optical_not_confirmed"));
    EXPECT_TRUE(selector->option(InputSource::bluetooth)->look().selected);
    shoot("input_source_not_confirmed");

    // Removes the rule, so the repeated switch can land. The old mark has to vanish as soon as the
    // new attempt starts, and must not come back once it succeeds.
    sarvik.setLandingRule(nullptr);
    sarvik.setReplyLatency(Millis(400));
    click("input_source_optical");
    EXPECT_FALSE(shownKey("input_source_optical_not_confirmed")) << "the ring stands in for it";
    EXPECT_TRUE(shownKey("input_source_optical_on_its_way"));
    settle(Millis(6000));
    EXPECT_FALSE(shownKey("input_source_optical_not_confirmed"));
    EXPECT_TRUE(selector->option(InputSource::optical)->look().selected);
}

TEST_F(InputRowTest, AnUnknownSourceDimsTheRow) {
    // Set before connecting, so the first reading already holds a code that matches none of the
    // known sources.
    sarvik.changeState([](SimulatedProcessorState& state) { state.inputSourceCode = 9; });
    connectSarvik();
    ASSERT_FALSE(shared->controller()->snapshot()->inputSource().has_value());
    showRow(testSession());
    InputSourceSelector* selector = row->selector();
    ASSERT_TRUE(selector->isVisible());
    // The row stays visible at half opacity: there is a reading, but its source is unknown, so no
    // option is selected or can be chosen.
    EXPECT_DOUBLE_EQ(selector->rowOpacity(), 0.5);
    for (InputSource source : InputSourceSelector::kOrder) {
        EXPECT_FALSE(selector->option(source)->look().selected);
        EXPECT_FALSE(selector->option(source)->isEnabled());
    }
}

TEST_F(InputRowTest, BeforeAnyReadingTheRowShowsNothing) {
    // Nothing is connected, so the controller has no reading yet. Selector and phone button both
    // stay away until there is one.
    showRow(testSession());
    EXPECT_FALSE(row->selector()->isVisible());
    EXPECT_FALSE(shownKey("phone_sound_button"));
}

TEST_F(InputRowTest, AModelWithoutAnInputChoiceShowsNoSelector) {
    // This local simulator hides the profile pointer of the same name for the rest of the test.
    SimulatedProcessor corvane(clock, ProcessorProfile::corvane());
    corvane.setState(SimulatedProcessorState::neutral(ProcessorProfile::corvane()));
    central->addProcessor(corvaneId, corvane);
    // The app-wide connection controls only the models with an input choice: a controller of its own.
    auto controller = DeviceControlController::create(
        SilenceWatchedLink::create(BleProcessorLink::create(central, clock), clock), clock,
        std::make_shared<PrefsPasswordStore>(preferences));
    auto connecting = slotOf(controller->connect({corvaneId, "Nimbra Corvane", -60, &ProcessorProfile::corvane()}));
    settle(Millis(20000));
    ASSERT_TRUE(controller->snapshot().has_value());
    showRow(testSession());
    // Replaces the shared controller that showRow has set. The selector and its caption depend on
    // the model, while the phone button needs only a reading and therefore appears.
    row->setController(controller);
    settle(Millis(50));
    EXPECT_FALSE(row->selector()->isVisible());
    EXPECT_FALSE(shownKey("input_source_caption"));
    EXPECT_TRUE(shownKey("phone_sound_button"));
    // The row lets go of the controller before it is disposed, and the closing then gets 2000 ms
    // while the local simulator still exists.
    row->setController(nullptr);
    controller->dispose();
    settle(Millis(2000));
}

}  // namespace
}  // namespace quorvalen::testing
