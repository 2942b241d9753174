/*
 * Checks the card that zeroes an audio processor before a measurement, played against a simulated
 * processor over a fake radio in virtual time. SetUp lays out an empty host page; a test then
 * calls connectTo() and makeCard(), in either order, as the card follows the app-wide connection.
 * A zeroing lasts as long as prepController() is not null, and run() steps time until it ends or a
 * question waits. Outcomes are read from the card's texts and from the processor's state. The
 * equalizer sketch, the signs and the art are tested by themselves, without a processor.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "core/motion/motion_settings.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "rta_app.h"
#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/prepare/equalizer_sketch.h"
#include "screens/ai_alignment/widgets/prepare/prep_dialogs.h"
#include "screens/ai_alignment/widgets/prepare/prep_signs.h"
#include "screens/ai_alignment/widgets/prepare/prepare_processor_card.h"
#include "screens/ai_alignment/widgets/prepare/zeroing_art.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/processor_connection.h"
#include "services/haptic_feedback.h"
#include "support/app_harness.h"
#include "support/ble/fake_ble_central.h"
#include "support/screenshots.h"
#include "support/simulated_processor/simulated_processor.h"
#include "widgets/dialog_layer.h"

namespace quorvalen {
namespace {

// The id doubles as the second field, and channels count from 0, so index 11 appears on screen as
// Ch 12.
AiViaConfig cardWay(const char* id, QList<int> channels, const char* transducer = "woofer") {
    return AiViaConfig{id, id, ViaTransducer{transducer, 1}, std::move(channels)};
}

// A processor with something to zero on every channel.
testing::SimulatedProcessorState busy(const ProcessorProfile& profile) {
    // Values are moved away from zero so that a zero read later proves a write took place. The
    // equalizer stays as neutral() gives it, so the equalizer question does not come up unless a
    // test curves it.
    testing::SimulatedProcessorState state = testing::SimulatedProcessorState::neutral(profile);
    state.masterTenths = -200;
    for (testing::SimulatedChannel& channel : state.channels) {
        channel.gainTenths = -60;
        channel.delaySamples = 96;
        channel.inverted = true;
        channel.hpfSlope = "24DBLKR";
    }
    return state;
}

// The card on a shown page of the application, with the app-wide connection over the fake radio.
class PrepareCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        MotionSettings::setAnimationsEnabled(true);
        // The receiver is global and captures this fixture, so TearDown has to clear it before the
        // fixture is gone.
        HapticFeedback::setReceiverForTesting([this](HapticImpact impact) { haptics.push_back(impact); });
        app = std::make_unique<testing::AppHarness>();
        // The fake radio is put in place before start(), ahead of anything that could connect. It
        // needs the harness scheduler, which is there as soon as the harness is built.
        app->plugins().bleCentral = central = std::make_shared<testing::FakeBleCentral>(app->scheduler());
        ASSERT_TRUE(app->start());
        app->window().resize(420, 900);
        app->window().show();
        // The card lives on a plain page: home, under it, neither moves nor feels the processor.
        app->navigator().pushPage(new QWidget, QStringLiteral("card_base"));
        settle();
        host = new QWidget(app->navigator().currentRoute()->content());
        host->setGeometry(0, 0, 420, 900);
        host->setObjectName("card_host");
        column = new QVBoxLayout(host);
        column->setContentsMargins(0, 24, 0, 0);
        // The stretch takes the spare height, and makeCard() inserts at index 0, above it, so the
        // card sits at the top.
        column->addStretch(1);
        host->show();
    }
    void TearDown() override {
        // The card goes first, while the application and the processor still exist for any work
        // its end sets off. If it is already gone, the QPointer is null and the delete does
        // nothing.
        delete card;
        settle();
        HapticFeedback::setReceiverForTesting({});
        // Animations are a global switch that the art test turns off, and the setting would
        // otherwise carry over to later tests.
        MotionSettings::setAnimationsEnabled(true);
        processor.reset();
    }

    void settle() {
        QCoreApplication::sendPostedEvents();
        app->scheduler().runDue();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Lets virtual time pass in small steps, with the events each step posts; stops early when told.
    void run(Millis total, const std::function<bool()>& until = {}) {
        // The until condition is asked after a step, so at least 20 ms pass even when it already
        // holds. Running out of time is no failure by itself, so callers assert the outcome
        // afterwards.
        for (Millis passed{0}; passed < total; passed += Millis(20)) {
            app->scheduler().advance(Millis(20));
            settle();
            if (until && until()) return;
        }
    }

    void connectTo(const ProcessorProfile& profile, testing::SimulatedProcessorState state) {
        processor = std::make_unique<testing::SimulatedProcessor>(app->scheduler(), profile);
        // The state is in place before the radio offers the processor, so the connection meets
        // these values from its first read.
        processor->setState(std::move(state));
        central->addProcessor("33:33", *processor);
        auto connected = slotOf(ProcessorConnection::instance()->connect({"33:33", "Nimbra", -60, &profile}));
        run(Millis(20000), [&] { return connected.isDone(); });
        // A finished slot does not tell success from failure, and the wait may also have run out,
        // so the controller is what proves the connection. Level rises are counted from the next
        // line on, which leaves out the connecting itself.
        ASSERT_NE(ProcessorConnection::instance()->controller(), nullptr);
        processor->startLevelWatch();
    }
    void disconnect() {
        auto gone = slotOf(ProcessorConnection::instance()->disconnect());
        run(Millis(5000), [&] { return gone.isDone(); });
    }

    void makeCard(QList<AiViaConfig> vias, OutputGainMode gains = OutputGainMode::adjust) {
        card = new PrepareProcessorCard(app->scheduler(), std::move(vias), gains);
        column->insertWidget(0, card);
        card->show();
        settle();
    }

    // The shown widget of that key, else any.
    template <typename T = QWidget>
    T* find(const char* key) const {
        // When no widget of that name is visible, a hidden one is returned, so its text can still
        // be read. A result other than null therefore does not prove that the user sees it;
        // shown() does.
        const QList<T*> all = app->window().findChildren<T*>(key);
        for (T* widget : all)
            if (widget->isVisible()) return widget;
        return all.isEmpty() ? nullptr : all.first();
    }
    bool shown(const char* key) const {
        QWidget* widget = find(key);
        return widget && widget->isVisible();
    }
    void click(const char* key) {
        QWidget* widget = find(key);
        ASSERT_NE(widget, nullptr) << key;
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }
    QString buttonText() const { return find<QPushButton>("ai_config_prepare_processor")->text(); }
    QString title() const { return find<QLabel>("ai_prep_title")->text(); }

    // Confirms, then runs the zeroing until it ends or the question opens.
    void confirmAndRun() {
        click("ai_config_prepare_processor");
        ASSERT_TRUE(shown("ai_prep_confirm"));
        click("ai_prep_confirm_zero");
        // Two things stop the wait: the controller is gone, or the run is paused on the equalizer
        // question. Callers check which one it was.
        run(Millis(120000), [&] { return !card->prepController() || shown("ai_prep_equalizer_question"); });
    }
    // Channels whose level went up after startLevelWatch(). Gains climbing from -60 to 0 behind a
    // mute leave the set empty, while the same climb on an open channel would be a rise, so this
    // guards the order of the writes.
    std::set<int> rose() const {
        std::set<int> channels;
        for (int i = 0; i < processor->profile().channels; ++i)
            if (processor->levelRoseSinceWatch(i)) channels.insert(i);
        return channels;
    }
    bool shot(const char* name) {
        app->window().repaint();
        return testing::saveScreenshot(app->window(), name);
    }

    std::unique_ptr<testing::AppHarness> app;
    std::shared_ptr<testing::FakeBleCentral> central;
    std::unique_ptr<testing::SimulatedProcessor> processor;
    QWidget* host = nullptr;
    QVBoxLayout* column = nullptr;
    QPointer<PrepareProcessorCard> card;
    std::vector<HapticImpact> haptics;
};

// Six channels in all, 0 to 5. Channel 6 is left undeclared on purpose of comparison: the first
// test checks that zeroing did not touch it, and a later one adds it to lose the ready state.
const QList<AiViaConfig> kThreeWays{cardWay("grave", {0, 1}), cardWay("medio", {2, 3}), cardWay("agudo", {4, 5}, "tweeter")};

TEST_F(PrepareCardTest, ZeroingSixChannelsCountsConfirmedChannelsUnderAHoldThatRefusesBack) {
    // The card is made before there is a connection, so the texts further down also show that it
    // wakes up when one appears.
    makeCard(kThreeWays);
    EXPECT_EQ(title(), "Control the processor (optional)");
    EXPECT_EQ(buttonText(), "Processor disconnected");
    EXPECT_EQ(card->moment(), ZeroingMoment::unavailable);
    EXPECT_TRUE(shot("ai_prep_disconnected"));

    connectTo(ProcessorProfile::sarvik(), busy(ProcessorProfile::sarvik()));
    EXPECT_EQ(title(), "Prepare processor");
    EXPECT_EQ(buttonText(), "Zero the channels");
    EXPECT_EQ(card->moment(), ZeroingMoment::ready);
    EXPECT_EQ(haptics, std::vector<HapticImpact>{HapticImpact::medium});
    const QStringList help = find<HelpButton>("ai_prep_help")->paragraphs();
    ASSERT_EQ(help.size(), 1);
    EXPECT_TRUE(help[0].startsWith("Zero the 6 declared channels before measuring")) << help[0].toStdString();
    EXPECT_TRUE(shot("ai_prep_ready"));

    click("ai_config_prepare_processor");
    ASSERT_TRUE(shown("ai_prep_confirm"));
    EXPECT_EQ(find<QLabel>("ai_prep_confirm_title")->text(), "The channel settings will be erased.");
    EXPECT_TRUE(shot("ai_prep_confirm"));
    click("ai_prep_confirm_zero");
    ASSERT_NE(card->prepController(), nullptr);
    EXPECT_TRUE(card->isHoldingTheScreen());

    // Half-cardWay: three channels confirmed, the other three still open.
    run(Millis(120000), [&] { return card->prepController() && confirmedChannels(*card->prepController()) == 3; });
    ASSERT_NE(card->prepController(), nullptr);
    EXPECT_EQ(buttonText(), "3 of 6 channels");
    EXPECT_FALSE(card->buttonReacts());
    EXPECT_EQ(card->moment(), ZeroingMoment::zeroing);
    // Three of six is exactly 0.5 in binary, so the progress can be compared without a tolerance.
    EXPECT_EQ(find<PrepSigns>("ai_prep_signs")->zero()->progress(), 0.5);
    EXPECT_TRUE(shot("ai_prep_zeroing"));
    Route* top = app->navigator().currentRoute();
    // True means the press was used up by the hold; the unchanged route below shows that it did
    // not leave the page.
    EXPECT_TRUE(app->root().handleSystemBack());
    settle();
    EXPECT_EQ(app->navigator().currentRoute(), top);
    EXPECT_TRUE(card->isHoldingTheScreen());
    // A tap anywhere lands on the hold.
    QWidget* help_ = find("ai_prep_help");
    const QPoint helpCentre = help_->mapTo(&app->window(), help_->rect().center());
    // childAt() gives the topmost widget at a point, so meeting the hold where the help button is
    // drawn shows that it lies above the card and takes the taps.
    QWidget* hit = app->window().childAt(helpCentre);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->objectName() == "ai_prep_hold" || qobject_cast<DialogLayer*>(hit)) << hit->objectName().toStdString();

    run(Millis(120000), [&] { return !card->prepController(); });
    EXPECT_EQ(card->prepController(), nullptr);
    EXPECT_FALSE(card->isHoldingTheScreen());
    EXPECT_TRUE(card->isZeroed());
    EXPECT_EQ(title(), "Processor ready to measure");
    EXPECT_EQ(buttonText(), "Prepare again");
    EXPECT_EQ(card->moment(), ZeroingMoment::zeroed);
    EXPECT_FALSE(shown("ai_prep_report"));
    EXPECT_EQ(haptics.back(), HapticImpact::medium);
    for (int channel = 0; channel < 6; ++channel) {
        const testing::SimulatedChannel& held = processor->state().channels[size_t(channel)];
        // Gain, delay and polarity are cleared, but the channels stay muted when the zeroing ends.
        EXPECT_TRUE(held.muted && held.gainTenths == 0 && held.delaySamples == 0 && !held.inverted) << channel;
    }
    EXPECT_EQ(processor->state().channels[6], busy(ProcessorProfile::sarvik()).channels[6]);
    EXPECT_TRUE(rose().empty());
    EXPECT_TRUE(shot("ai_prep_zeroed"));
}

TEST_F(PrepareCardTest, ClosingTheConfirmationWithoutZeroWritesNothing) {
    connectTo(ProcessorProfile::sarvik(), busy(ProcessorProfile::sarvik()));
    makeCard(kThreeWays);
    const std::pair<const char*, std::function<void()>> closings[] = {
        {"cancel", [&] { click("ai_prep_confirm_keep"); }},
        {"tap outside", [&] {
             auto* layer = find<DialogLayer>("app_dialog_layer");
             QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(4, 4));
             settle();
         }},
        {"back", [&] {
             app->root().handleSystemBack();
             settle();
         }},
    };
    for (const auto& [name, close] : closings) {
        SCOPED_TRACE(name);
        // The count is compared again two seconds after closing, so a command sent late would show
        // up as well.
        const qsizetype sent = processor->commands().size();
        click("ai_config_prepare_processor");
        ASSERT_TRUE(shown("ai_prep_confirm"));
        close();
        run(Millis(2000));
        EXPECT_FALSE(shown("ai_prep_confirm"));
        EXPECT_EQ(card->prepController(), nullptr);
        EXPECT_EQ(processor->commands().size(), sent);
        EXPECT_EQ(buttonText(), "Zero the channels");
    }
}

TEST_F(PrepareCardTest, ChannelOutsideTheModelIsNamedAndTheCardIsNotReady) {
    connectTo(ProcessorProfile::lumetra(), busy(ProcessorProfile::lumetra()));
    makeCard({cardWay("grave", {0, 1}), cardWay("agudo", {11}, "tweeter")});
    confirmAndRun();
    ASSERT_EQ(card->prepController(), nullptr);
    // One channel the device lacks is enough to withhold the ready state, even though the run went
    // on with the others: channel 0 ends muted.
    EXPECT_FALSE(card->isZeroed());
    ASSERT_TRUE(shown("ai_prep_out_of_range"));
    EXPECT_EQ(find<InfoChip>("ai_prep_out_of_range")->text(),
              "This device does not have channels Ch 12. They were left out — check the way declaration.");
    EXPECT_EQ(title(), "Prepare processor");
    EXPECT_EQ(buttonText(), "Zero the channels");
    EXPECT_TRUE(processor->state().channels[0].muted);
    EXPECT_TRUE(shot("ai_prep_out_of_range"));
}

TEST_F(PrepareCardTest, CurvedEqualizerAnswers) {
    struct Case {
        const char* name;
        const char* answer;
        bool flattened;
        std::optional<QString> note;
    };
    const Case cases[] = {
        {"continue anyway", "ai_prep_equalizer_keep", false, QString("Measuring with the equalizer on")},
        {"zero it too", "ai_prep_equalizer_zero", true, std::nullopt},
    };
    testing::SimulatedProcessorState curved = busy(ProcessorProfile::sarvik());
    ASSERT_GE(curved.equalizer.size(), 4u);
    // Gains are in tenths of a decibel, so these two bands stand at +4.5 and -1.5. The size check
    // above covers index 3.
    curved.equalizer[1] = 45;
    curved.equalizer[3] = -15;
    connectTo(ProcessorProfile::sarvik(), curved);
    makeCard(kThreeWays);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The curve and the busy channels are put back, because the previous round zeroed the
        // channels, and both answers must start from the same processor.
        processor->setState(curved);
        confirmAndRun();
        ASSERT_TRUE(shown("ai_prep_equalizer_question"));
        EXPECT_EQ(find<QLabel>("ai_prep_equalizer_question_title")->text(), "The input equalizer is not flat.");
        ASSERT_TRUE(shown("ai_prep_equalizer_curve"));
        EXPECT_EQ(find<EqualizerSketch>("ai_prep_equalizer_curve")->gains()[1], 45);
        if (c.flattened) EXPECT_TRUE(shot("ai_prep_equalizer_question"));
        // Neither back nor a tap outside closes the question.
        app->root().handleSystemBack();
        QTest::mouseClick(find<DialogLayer>("app_dialog_layer"), Qt::LeftButton, {}, QPoint(4, 4));
        settle();
        ASSERT_TRUE(shown("ai_prep_equalizer_question"));
        click(c.answer);
        // The run was waiting for the answer and still has its controller; the rest of the zeroing
        // takes place in this wait.
        run(Millis(120000), [&] { return !card->prepController(); });
        ASSERT_EQ(card->prepController(), nullptr);
        EXPECT_TRUE(card->isZeroed());
        EXPECT_EQ(title(), "Processor ready to measure");
        EXPECT_EQ(card->equalizerNote(), c.note);
        EXPECT_EQ(shown("ai_prep_equalizer"), c.note.has_value());
        if (c.note) EXPECT_EQ(find<InfoChip>("ai_prep_equalizer")->text(), *c.note);
        EXPECT_EQ(processor->state().equalizer[1] == 0, c.flattened);
        if (!c.flattened) EXPECT_TRUE(shot("ai_prep_zeroed_equalizer_on"));
    }
}

TEST_F(PrepareCardTest, MuteThatDoesNotLandIsReportedAndNothingRises) {
    connectTo(ProcessorProfile::sarvik(), busy(ProcessorProfile::sarvik()));
    makeCard({cardWay("grave", {0, 1})});
    // This one command is sent but has no effect, which leaves channel 1 open. Raising its gain
    // from -60 to 0 in that state would make it louder, so the empty rose() below shows that the
    // gain was held back when the mute was not confirmed.
    processor->setLandingRule([](const QString& command) { return command != "[999][1][1]"; });
    confirmAndRun();
    ASSERT_EQ(card->prepController(), nullptr);
    EXPECT_FALSE(card->isZeroed());
    ASSERT_TRUE(shown("ai_prep_unconfirmed"));
    EXPECT_EQ(find<InfoChip>("ai_prep_unconfirmed")->text(), "1 of 2 channels did not confirm zeroing");
    EXPECT_FALSE(processor->state().channels[1].muted);
    EXPECT_TRUE(rose().empty());
    EXPECT_TRUE(shot("ai_prep_unconfirmed"));
}

TEST_F(PrepareCardTest, KeptGainsPlanNoGainWrite) {
    testing::SimulatedProcessorState state = busy(ProcessorProfile::sarvik());
    // The value 30 differs both from the -60 of the other channels and from 0, so a gain write
    // could not go unnoticed. Keeping spares the gain but not the mute, which is still expected.
    state.channels[2].gainTenths = 30;
    connectTo(ProcessorProfile::sarvik(), state);
    makeCard({cardWay("grave", {2})}, OutputGainMode::keep);
    confirmAndRun();
    EXPECT_TRUE(card->isZeroed());
    EXPECT_EQ(processor->state().channels[2].gainTenths, 30);
    EXPECT_TRUE(processor->state().channels[2].muted);
}

TEST_F(PrepareCardTest, LosingTheProcessorEndsEverything) {
    connectTo(ProcessorProfile::sarvik(), busy(ProcessorProfile::sarvik()));
    makeCard(kThreeWays);
    click("ai_config_prepare_processor");
    ASSERT_TRUE(shown("ai_prep_confirm"));
    disconnect();
    EXPECT_FALSE(shown("ai_prep_confirm"));
    EXPECT_EQ(buttonText(), "Processor disconnected");

    // A fresh simulated processor takes the place of the first, while the card stays the same and
    // becomes usable again.
    connectTo(ProcessorProfile::sarvik(), busy(ProcessorProfile::sarvik()));
    click("ai_config_prepare_processor");
    click("ai_prep_confirm_zero");
    // Waiting for one confirmed channel puts the loss in the middle of a run. The hold must then
    // be lifted, or the screen would stay blocked with nothing left to finish.
    run(Millis(60000), [&] { return card->prepController() && confirmedChannels(*card->prepController()) >= 1; });
    ASSERT_TRUE(card->isHoldingTheScreen());
    disconnect();
    EXPECT_EQ(card->prepController(), nullptr);
    EXPECT_FALSE(card->isHoldingTheScreen());
    EXPECT_FALSE(shown("ai_prep_hold"));
    EXPECT_FALSE(shown("ai_prep_report"));
    EXPECT_EQ(buttonText(), "Processor disconnected");
    EXPECT_EQ(title(), "Control the processor (optional)");
}

TEST_F(PrepareCardTest, WaysWithoutChannelsAndChangesOfTheDeclaration) {
    connectTo(ProcessorProfile::sarvik(), busy(ProcessorProfile::sarvik()));
    // The middle way has no channels, which blocks the whole card although the other two ways are
    // complete.
    makeCard({cardWay("grave", {0, 1}), cardWay("medio", {}), cardWay("agudo", {4, 5}, "tweeter")});
    EXPECT_EQ(title(), "Control the processor (optional)");
    EXPECT_EQ(buttonText(), "Declare the channels first");
    EXPECT_FALSE(card->buttonReacts());
    ASSERT_TRUE(shown("ai_prep_missing"));
    EXPECT_TRUE(find<QLabel>("ai_prep_missing")->text().startsWith("Missing channels: "));
    EXPECT_EQ(find<PrepSigns>("ai_prep_signs")->channels()->state(), PrepSignState::next);
    click("ai_config_prepare_processor");
    EXPECT_FALSE(shown("ai_prep_confirm"));
    EXPECT_TRUE(shot("ai_prep_missing_channels"));

    card->setInputs(kThreeWays, OutputGainMode::adjust);
    settle();
    confirmAndRun();
    ASSERT_TRUE(card->isZeroed());
    // Another transducer, another channel order, another gain mode: still zeroed.
    card->setInputs({cardWay("grave", {1, 0}, "subwoofer"), cardWay("medio", {2, 3}), cardWay("agudo", {4, 5}, "tweeter")},
                    OutputGainMode::keep);
    EXPECT_TRUE(card->isZeroed());
    EXPECT_EQ(title(), "Processor ready to measure");
    // What counts is the set of channels: {1, 0} was the same set as {0, 1}, but channel 6 was not
    // part of the run, so adding it takes the ready state away.
    card->setInputs({cardWay("grave", {0, 1, 6}), cardWay("medio", {2, 3}), cardWay("agudo", {4, 5}, "tweeter")},
                    OutputGainMode::keep);
    EXPECT_FALSE(card->isZeroed());
    EXPECT_EQ(title(), "Prepare processor");
}

TEST(EqualizerSketchTest, BarsScaleToTheLargestBandButNeverBelowThreeDecibels) {
    const QSizeF area(200, 84);
    struct Case {
        std::vector<int> gains;
        size_t band;
        QRectF bar;
    };
    // In 200 by 84 the middle line is at 42 and a band takes 66.67, of which the bar fills 40.
    // Height is 42 times the gain over the largest absolute gain, or over 30 if that is larger: 15
    // over 30 gives 21, and -45 hangs down from the middle. 1 over 45 gives 0.93, which is lifted
    // to 2. A gain of 0 has no bar.
    const Case cases[] = {
        {{0, 45, 10}, 1, QRectF(200.0 / 3 * 1.5 - 20, 0, 40, 42)},
        {{0, 15, 0}, 1, QRectF(200.0 / 3 * 1.5 - 20, 21, 40, 21)},
        {{0, -45, 10}, 1, QRectF(200.0 / 3 * 1.5 - 20, 42, 40, 42)},
        {{1, 0, 45}, 0, QRectF(200.0 / 3 * 0.5 - 20, 40, 40, 2)},
        {{0, 45}, 0, QRectF()},
    };
    for (const Case& c : cases) {
        const QRectF bar = EqualizerSketch::barOf(c.gains, c.band, area);
        EXPECT_NEAR(bar.left(), c.bar.left(), 0.01);
        EXPECT_NEAR(bar.top(), c.bar.top(), 0.01);
        EXPECT_NEAR(bar.width(), c.bar.width(), 0.01);
        EXPECT_NEAR(bar.height(), c.bar.height(), 0.01);
    }
}

TEST_F(PrepareCardTest, SignsFollowTheChecks) {
    auto* signs = new PrepSigns(host);
    signs->setGeometry(0, 0, 360, 90);
    signs->show();
    struct Case {
        bool connected, channels, zeroed;
        // Expected states of the connection, channels and zero signs, in that order. The first
        // check not yet met is next, and those after it are not yet.
        PrepSignState a, b, c;
    };
    using S = PrepSignState;
    const Case cases[] = {
        {false, false, false, S::next, S::notYet, S::notYet},
        {true, false, false, S::done, S::next, S::notYet},
        {true, true, false, S::done, S::done, S::next},
        {true, true, true, S::done, S::done, S::done},
    };
    for (const Case& c : cases) {
        signs->setInputs(c.connected, c.channels, c.zeroed, std::nullopt);
        EXPECT_EQ(signs->connection()->state(), c.a);
        EXPECT_EQ(signs->channels()->state(), c.b);
        EXPECT_EQ(signs->zero()->state(), c.c);
        // A link follows the check on its left, so the right link of one sign and the left link of
        // its neighbour must agree. The first sign has no left neighbour, hence an empty optional
        // and not false.
        EXPECT_EQ(signs->connection()->rightLink(), c.connected);
        EXPECT_EQ(signs->channels()->leftLink(), c.connected);
        EXPECT_EQ(signs->zero()->leftLink(), c.channels);
        EXPECT_FALSE(signs->connection()->leftLink().has_value());
    }
    signs->setInputs(true, true, false, 0.5);
    EXPECT_EQ(signs->zero()->progress(), 0.5);
    settle();
    EXPECT_TRUE(testing::saveScreenshot(*signs, "ai_prep_signs"));
    delete signs;
}

TEST_F(PrepareCardTest, ZeroingArtSettlesThenRests) {
    auto* art = new ZeroingArt(app->scheduler(), host);
    art->show();
    settle();
    EXPECT_EQ(art->shownAsset(), ZeroingArt::kRest);
    art->setMoment(ZeroingMoment::zeroing);
    EXPECT_EQ(art->shownAsset(), ZeroingArt::kDance);
    run(Millis(400));
    EXPECT_GT(art->shownFrame(), 0);
    EXPECT_TRUE(testing::saveScreenshot(*art, "ai_zeroing_art_dance"));

    art->setMoment(ZeroingMoment::zeroed);
    EXPECT_TRUE(art->isSettling());
    EXPECT_EQ(art->shownAsset(), ZeroingArt::kSettle);
    EXPECT_EQ(art->shownFrame(), 0);
    run(Millis(1000));
    EXPECT_GT(art->shownFrame(), 0);
    // With the 1000 before, 4900 ms have passed and the settle is still on; 200 more make 5100 and
    // it is over, so its end lies between the two.
    run(Millis(3900));
    EXPECT_EQ(art->shownAsset(), ZeroingArt::kSettle);
    run(Millis(200));
    EXPECT_FALSE(art->isSettling());
    EXPECT_EQ(art->shownAsset(), ZeroingArt::kRest);

    // A second zeroing plays the settle from its first frame.
    art->setMoment(ZeroingMoment::ready);
    EXPECT_EQ(art->shownAsset(), ZeroingArt::kLit);
    art->setMoment(ZeroingMoment::zeroed);
    EXPECT_EQ(art->shownAsset(), ZeroingArt::kSettle);
    EXPECT_EQ(art->shownFrame(), 0);
    // Straight from unavailable there is no settling.
    art->setMoment(ZeroingMoment::unavailable);
    // The settle begun a moment ago was still running when unavailable arrived, so this also shows
    // that it is cut short and not resumed.
    art->setMoment(ZeroingMoment::zeroed);
    EXPECT_FALSE(art->isSettling());
    EXPECT_EQ(art->shownAsset(), ZeroingArt::kRest);

    // Without animations: the lit picture while zeroing and the rest at once.
    MotionSettings::setAnimationsEnabled(false);
    art->setMoment(ZeroingMoment::ready);
    art->setMoment(ZeroingMoment::zeroing);
    EXPECT_EQ(art->shownAsset(), ZeroingArt::kLit);
    art->setMoment(ZeroingMoment::zeroed);
    EXPECT_EQ(art->shownAsset(), ZeroingArt::kRest);
    // The host owns the art as its parent, but deleting it here ends it while the scheduler it was
    // given still exists.
    delete art;
}

}  // namespace
}  // namespace quorvalen
