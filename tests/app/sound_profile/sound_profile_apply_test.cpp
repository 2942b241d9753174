/*
 * Runs the result screen against simulated processors behind a fake Bluetooth central, from the
 * first equalizer read to the stored active profile. The fixture stores a profile, so open() lands
 * on the result; connecting makes the screen read the input equalizer, the profile is redrawn on
 * that processor's bands, and applying writes the table and reads it back. Time is virtual:
 * connections, reads and writes move on only while advance() steps the scheduler. The tests look
 * at both ends, the text the user sees and the table the processor holds.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QRegularExpression>

#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/processor_connection.h"
#include "screens/sound_profile/screen/sound_profile_result_view.h"
#include "screens/sound_profile/services/sound_profile_storage_service.h"
#include "sound_profile_screen_fixture.h"
#include "support/ble/fake_ble_central.h"
#include "support/log_capture.h"
#include "support/screenshots.h"
#include "support/simulated_processor/simulated_processor.h"

// Googletest finds PrintTo through the namespace of its argument, so it has to sit in QString's
// own, which a Qt build can be configured to wrap in another. It makes failed comparisons print
// readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace quorvalen {
namespace {

using testing::saveScreenshot;

const QString lumetraName = ProcessorProfile::lumetra().modelName;
using testing::SimulatedProcessor;
using testing::SimulatedProcessorState;

// Bass and treble strongly up, the low mids strongly down, presence gently down.
SoundProfile storedProfile() {
    SoundProfile profile;
    // The fixed time, and the fixed seed below, make each call return an equal profile. SetUp
    // stores one and expectedTable builds another, and the two must agree.
    profile.createdAt = {QDate(2026, 3, 7), QTime(18, 42, 5), 0};
    profile.axisScores = {{SoundAxisId::bass, 2}, {SoundAxisId::lowMid, -2}, {SoundAxisId::presence, -1},
                          {SoundAxisId::treble, 2}};
    // The stored gains lie on the default bands. For a connected processor they are drawn again
    // from the scores, so the scores are what matters for the table written.
    profile.graphicEqBands = InterpolationEngineService().projectTonalFilterScores(profile.axisScores,
                                                                                   GraphicEqBandSet::defaultSet());
    profile.summary = "Stored.";
    profile.bandSetId = InterpolationEngineService::bandSetIdFor(GraphicEqBandSet::defaultSet());
    profile.sessionSeed = 99;
    return profile;
}

// The result screen over the app-wide connection, which reaches a simulated Lumetra.
class SoundProfileApplyTest : public SoundProfileScreenTest {
protected:
    const QString lumetraId = QStringLiteral("11:11");
    const QString sarvikId = QStringLiteral("22:22");
    std::shared_ptr<testing::FakeBleCentral> central = std::make_shared<testing::FakeBleCentral>(app.scheduler());
    SimulatedProcessor lumetra{app.scheduler(), ProcessorProfile::lumetra()};
    SimulatedProcessor sarvik{app.scheduler(), ProcessorProfile::sarvik()};
    std::shared_ptr<ProcessorConnection> connection;

    // The central is in place before SetUp runs the base class's part, after which
    // ProcessorConnection::instance() has to exist.
    SoundProfileApplyTest() { app.plugins().bleCentral = central; }

    void SetUp() override {
        SoundProfileScreenTest::SetUp();
        lumetra.setState(SimulatedProcessorState::neutral(ProcessorProfile::lumetra()));
        sarvik.setState(SimulatedProcessorState::neutral(ProcessorProfile::sarvik()));
        central->addProcessor(lumetraId, lumetra);
        central->addProcessor(sarvikId, sarvik);
        connection = ProcessorConnection::instance();
        ASSERT_NE(connection, nullptr);
        // Must come before open(), which finds this profile and shows the result step instead of
        // the introduction.
        app.scope().preferences().setString(SoundProfileStorageService::kLatestKey, storedProfile().toJson());
    }
    void TearDown() override {
        while (app.navigator().canPop()) app.navigator().pop();
        // The routes were popped first, so no screen reacts to the link closing. The five virtual
        // seconds let the disconnect run while the simulated processors still exist.
        auto leaving = slotOf(connection->disconnect());
        advance(5000);
    }
    void advance(int ms) {
        // Small steps with a settle in between let the events raised by one timer be handled
        // before later timers fire; one big jump would not. The time is rounded up to whole steps:
        // 120 spends 150.
        for (int spent = 0; spent < ms; spent += 50) {
            app.scheduler().advance(Millis(50));
            settle(1);
        }
    }
    void connectTo(const QString& remoteId, const ProcessorProfile& model) {
        auto done = slotOf(connection->connect({remoteId, "Nimbra " + model.modelName, -60, &model}));
        // Gives up after 400 steps of 50 ms, 20 virtual seconds; the assertion then reports a link
        // that never became ready.
        for (int i = 0; i < 400 && connection->status() != ProcessorStatus::ready; ++i) advance(50);
        ASSERT_EQ(connection->status(), ProcessorStatus::ready);
    }
    void applyConfirmed() {
        // This click only opens the confirmation. The write starts with the button in the dialog.
        click("sound_profile_apply_button");
        answerDialog("sound_profile_apply_confirm_button");
        for (int i = 0; i < 600 && state().isApplying(); ++i) advance(50);
        ASSERT_FALSE(state().isApplying());
    }
    // Waits for the read the screen asked for.
    void awaitRead() {
        // Waits for the reading state to end, whether the bands were read or turned out
        // unreadable, so the caller checks which. If no read has started it returns at once.
        for (int i = 0; i < 400 && connection->controller()->inputEqualizerReading() == InputEqualizerReading::reading; ++i)
            advance(50);
        ASSERT_NE(connection->controller()->inputEqualizerReading(), InputEqualizerReading::reading);
    }
    QPushButton* dialogButton(const char* key) {
        // The dialog is searched from the window, not from the screen. An answered dialog may
        // still be in the tree, hidden, so only a visible button counts.
        for (QPushButton* candidate : app.window().findChildren<QPushButton*>(key))
            if (candidate->isVisible()) return candidate;
        return nullptr;
    }
    void answerDialog(const char* key) {
        QPushButton* answer = dialogButton(key);
        ASSERT_NE(answer, nullptr) << key;
        QTest::mouseClick(answer, Qt::LeftButton);
        settle();
    }
    // The apply button shows its chip icon (a spinner takes its place while busy).
    bool showsChip() {
        // A blank icon may still have a size, so the pixels decide: one with alpha above 0 is
        // enough. An empty image has no rows and gives false as well.
        const QImage icon = button("sound_profile_apply_button")->icon().pixmap(18).toImage();
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (icon.pixelColor(x, y).alpha() > 0) return true;
        return false;
    }
    // The pattern is anchored at both ends, so only names that finish in the cell's number are
    // counted.
    int bandCells() { return int(screen->findChildren<QWidget*>(QRegularExpression("^sound_profile_band_\\d+$")).size()); }
    QStringList bandWrites() const {
        QStringList writes;
        for (const QString& command : lumetra.commands())
            if (command.startsWith("[202]")) writes << command;
        return writes;
    }
    // The table the screen writes: the stored scores drawn on the processor's bands, in tenths.
    std::vector<int> expectedTable() {
        // The bands come from the connected controller, so call this once the read is done.
        const GraphicEqBandSet bands = InterpolationEngineService::bandSetForProcessor(connection->controller().get());
        std::vector<int> table;
        // Uses the screen's own drawnOn, so the tests check the transfer and not the
        // interpolation. Gains are rounded, not cut, to whole tenths: 1.4999 dB times 10 is 14.999
        // and gives 15.
        for (const GraphicEqBand& band : state().drawnOn(bands, storedProfile()).graphicEqBands)
            table.push_back(int(std::lround(band.gainDb * 10)));
        return table;
    }
};

TEST_F(SoundProfileApplyTest, ReadsConfirmsWritesAndStoresTheActiveProfile) {
    open();
    ASSERT_EQ(flow().step, SoundProfileViewStep::result);
    // With no processor connected the profile stays on the default bands, and there is nothing to
    // apply it to.
    EXPECT_EQ(bandCells(), 15);
    EXPECT_FALSE(button("sound_profile_apply_button")->isEnabled());
    auto* view = screen->findChild<SoundProfileResultView*>();
    EXPECT_FALSE(view->applyGlows());

    connectTo(lumetraId, ProcessorProfile::lumetra());
    // connectTo returns as soon as the link is ready, while the read is still running. The texts
    // and the spinner below exist only in that gap, so they are checked before time moves on.
    EXPECT_EQ(connection->controller()->inputEqualizerReading(), InputEqualizerReading::reading);
    EXPECT_EQ(text("sound_profile_result_instruction"), "Reading the input equalizer of the " + lumetraName + "…");
    EXPECT_FALSE(button("sound_profile_apply_button")->isEnabled());
    EXPECT_TRUE(screen->findChild<QWidget*>("sound_profile_apply_busy")->isVisible());
    EXPECT_FALSE(showsChip()) << "the spinner instead of the chip";
    saveScreenshot(app.window(), "sound_profile_result_reading");
    awaitRead();
    // Leaves room for a second read to show up, if the screen were to ask for one on each update.
    advance(3000);
    EXPECT_EQ(lumetra.commands().count("a;"), 1) << "one read per processor";

    EXPECT_EQ(text("sound_profile_result_instruction"), "Profile on the 28 bands of the " + lumetraName + " input equalizer.");
    EXPECT_EQ(bandCells(), 28);
    ASSERT_TRUE(button("sound_profile_apply_button")->isEnabled());
    EXPECT_TRUE(view->applyGlows());
    EXPECT_FALSE(screen->findChild<QWidget*>("sound_profile_apply_busy")->isVisible());
    EXPECT_TRUE(showsChip());
    saveScreenshot(app.window(), "sound_profile_result_ready");
    QScrollBar* scroll = screen->findChild<QScrollArea*>()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    settle();
    saveScreenshot(app.window(), "sound_profile_result_bands");
    // Back to the top, so that the clicks and pictures that follow find the screen as it was
    // before.
    scroll->setValue(0);
    settle();

    // Cancelling writes nothing and leaves the panel as it was.
    click("sound_profile_apply_button");
    // The dialog stays open here for its text and its picture, which is why applyConfirmed() is
    // not used.
    QPushButton* confirm = dialogButton("sound_profile_apply_confirm_button");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(app.window().findChild<QLabel*>("sound_profile_apply_text")->text(),
              "The " + lumetraName + " receives the profile's 28 bands on its input equalizer. No other processor setting changes.");
    saveScreenshot(app.window(), "sound_profile_apply_confirmation");
    answerDialog("sound_profile_apply_cancel");
    advance(500);
    // Neither a write nor an outcome may exist: the instruction line switches to the outcome as
    // soon as there is one.
    EXPECT_TRUE(bandWrites().isEmpty());
    EXPECT_FALSE(state().lastApplication().has_value());
    EXPECT_EQ(text("sound_profile_result_instruction"), "Profile on the 28 bands of the " + lumetraName + " input equalizer.");

    click("sound_profile_apply_button");
    answerDialog("sound_profile_apply_confirm_button");
    // Checked before time advances, since the busy text is there only while the write runs.
    EXPECT_TRUE(state().isApplying());
    EXPECT_EQ(button("sound_profile_apply_button")->text(), "Applying to processor…");
    for (int i = 0; i < 600 && state().isApplying(); ++i) advance(50);
    ASSERT_FALSE(state().isApplying());
    ASSERT_TRUE(state().lastApplication().has_value());
    EXPECT_EQ(state().lastApplication()->outcome, InputEqualizerApply::applied);
    EXPECT_EQ(text("sound_profile_result_instruction"),
              "Applied: the 28 bands were read back from the " + lumetraName + " matching the profile.");
    const std::vector<int> table = expectedTable();
    EXPECT_EQ(lumetra.state().equalizer, table);
    // Makes sure the comparison above covered a gain with a fraction. Sent in whole decibels, -1.5
    // would have ended as -10 or -20.
    EXPECT_NE(std::find(table.begin(), table.end(), -15), table.end()) << "a band at -1.5 dB goes out as -15";
    saveScreenshot(app.window(), "sound_profile_result_applied");

    const auto active = app.scope().preferences().getString(SoundProfileStorageService::kActiveKey);
    ASSERT_TRUE(active.has_value());
    const SoundProfile stored = SoundProfile::fromJson(*active);
    // The active profile keeps the 28 bands that were really written, not the default bands it was
    // stored with, and its set id has to match them.
    EXPECT_EQ(stored.bandSetId, "graphic_eq_v2_28_band");
    EXPECT_EQ(stored.graphicEqBands.size(), 28u);
    // Whole profiles are compared, so the creation time, scores, summary and seed must survive the
    // redrawing and the JSON as well.
    EXPECT_EQ(stored, state().drawnOn(InterpolationEngineService::bandSetForProcessor(connection->controller().get()),
                                      *flow().latestProfile));

    // A newer test hides the outcome.
    click("sound_profile_result_restart_button");
    click("sound_profile_intro_start_button");
    // Finishing the test replaces the latest profile. The outcome spoke of the earlier one, so the
    // line goes back to describing the profile on the bands.
    answerAllWithNoDifference();
    ASSERT_EQ(flow().step, SoundProfileViewStep::result);
    EXPECT_EQ(text("sound_profile_result_instruction"), "Profile on the 28 bands of the " + lumetraName + " input equalizer.");
}

TEST_F(SoundProfileApplyTest, AProcessorThatDoesNotTakeTheTableGetsItsCurveBack) {
    open();
    connectTo(lumetraId, ProcessorProfile::lumetra());
    awaitRead();
    const std::vector<int> table = expectedTable();
    // The refused band needs a target other than 0. A band stuck at 0 that should be 0 would read
    // back as a match, and nothing would be restored.
    const auto first = std::find_if(table.begin(), table.end(), [](int tenths) { return tenths != 0; });
    ASSERT_NE(first, table.end());
    const QString refused = ProcessorProfile::lumetra().inputEqualizer->addressOf(int(first - table.begin()));
    // The band keeps 0 whatever it is sent.
    lumetra.setCommandHook([refused, band = size_t(first - table.begin())](const QString& command,
                                                                            SimulatedProcessorState& s) {
        // The closing bracket belongs to the match, so an address that merely begins with the same
        // characters is left alone.
        if (command.startsWith("[202][-1][" + refused + "]")) s.equalizer[band] = 0;
    });
    click("sound_profile_apply_button");
    answerDialog("sound_profile_apply_confirm_button");
    // Twice the usual limit, 60 virtual seconds: after the mismatch the previous curve has to be
    // written and read back too.
    for (int i = 0; i < 1200 && state().isApplying(); ++i) advance(50);
    ASSERT_FALSE(state().isApplying());
    EXPECT_EQ(state().lastApplication()->outcome, InputEqualizerApply::restored);
    EXPECT_EQ(text("sound_profile_result_instruction"),
              "The " + lumetraName + " did not take the whole profile. The previous curve was written back and read back.");
    // The processor started neutral, so the restored curve is 0 throughout, including the bands
    // that had already taken their new gain.
    EXPECT_EQ(lumetra.state().equalizer, std::vector<int>(table.size(), 0));
    // A profile that was rolled back must not be recorded as the active one.
    EXPECT_FALSE(app.scope().preferences().contains(SoundProfileStorageService::kActiveKey));
}

TEST_F(SoundProfileApplyTest, AnUnreadableEqualizerOffersAnotherRead) {
    // A reading of a band count outside the layout is not taken.
    lumetra.changeState([](SimulatedProcessorState& s) { s.equalizer.resize(20); });
    open();
    connectTo(lumetraId, ProcessorProfile::lumetra());
    awaitRead();
    EXPECT_EQ(connection->controller()->inputEqualizerReading(), InputEqualizerReading::unreadable);
    EXPECT_EQ(text("sound_profile_result_instruction"),
              "Could not read the input equalizer of the " + lumetraName + ". Read it again to apply the profile.");
    EXPECT_EQ(button("sound_profile_apply_button")->text(), "Read the processor again");
    // With no usable reading the screen falls back to the default bands, though the processor is
    // connected.
    EXPECT_EQ(bandCells(), 15);

    lumetra.changeState([](SimulatedProcessorState& s) { s.equalizer.assign(28, 0); });
    // The same button now asks for a read and opens no dialog. awaitRead() counts on the click
    // having started it: with the state still unreadable it would return at once.
    click("sound_profile_apply_button");
    awaitRead();
    advance(500);
    EXPECT_EQ(text("sound_profile_result_instruction"), "Profile on the 28 bands of the " + lumetraName + " input equalizer.");
    EXPECT_EQ(button("sound_profile_apply_button")->text(), "Apply to processor");
}

TEST_F(SoundProfileApplyTest, AnActiveProfileThatCannotBeStoredIsOnlyLogged) {
    open();
    connectTo(lumetraId, ProcessorProfile::lumetra());
    awaitRead();
    // Switched on only now, after SetUp stored the latest profile and open() read it, so the
    // failure hits the write of the active profile.
    app.scope().preferences().setWritesFailForTesting(true);
    testing::LogCapture log;
    applyConfirmed();
    // The outcome tells what the processor holds. The table was read back as matching, so a failed
    // save changes nothing here.
    EXPECT_EQ(state().lastApplication()->outcome, InputEqualizerApply::applied);
    EXPECT_EQ(log.startingWith("sound_profile_active_store_failed: ").size(), 1);
    // Other notices may be showing, so only those that begin like the save failure are ruled out.
    for (const NotificationToastData& toast : AppNotificationOverlay::instance().toasts())
        EXPECT_FALSE(toast.message.startsWith("The profile was not")) << toast.message.toStdString();
}

TEST_F(SoundProfileApplyTest, TheOutcomeOutlivesADropAndIsForgottenForAnotherProcessor) {
    open();
    connectTo(lumetraId, ProcessorProfile::lumetra());
    awaitRead();
    applyConfirmed();
    const QString applied = "Applied: the 28 bands were read back from the " + lumetraName + " matching the profile.";
    ASSERT_EQ(text("sound_profile_result_instruction"), applied);

    auto leaving = slotOf(connection->disconnect());
    advance(3000);
    // The outcome concerns what the processor took, so losing the link does not clear it. The
    // button and the cells do follow the link: one is disabled, the others return to the 15
    // default bands.
    EXPECT_EQ(text("sound_profile_result_instruction"), applied);
    EXPECT_FALSE(button("sound_profile_apply_button")->isEnabled());
    EXPECT_EQ(bandCells(), 15);

    connectTo(sarvikId, ProcessorProfile::sarvik());
    // Checked before the read ends: connecting a different processor is enough to forget the
    // outcome, which named the other model.
    EXPECT_FALSE(state().lastApplication().has_value());
    awaitRead();
    advance(500);
    // The count is taken from the gains that were read, so the text and the cells are held to what
    // this processor reported. The read must have succeeded, as the gains are dereferenced.
    const int bands = int(connection->controller()->inputEqualizerGains()->size());
    EXPECT_EQ(text("sound_profile_result_instruction"), "Profile on the " + QString::number(bands) + " bands of the " +
                                                            ProcessorProfile::sarvik().modelName + " input equalizer.");
    EXPECT_EQ(bandCells(), bands);
}

}  // namespace
}  // namespace quorvalen
