/*
 * Follows saved configurations and the system declaration from the setup screen to the disk and
 * back. A save runs from the name dialog through a reading of the processor to a JSON file in the
 * harness's documents folder, and page->saving() is true while it is under way. Results are read
 * from the folder, the notifications, the haptic impacts and the page's state. The failing cases
 * are set up for real, by blocking a path on the disk or by changing a gain in the middle of a
 * save.
 */
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "screens/device_control/services/saved_configuration_store.h"
#include "screens/ai_alignment/widgets/system_builder/system_builder.h"
#include "screens/system_view/processor/saved_configurations_adjustment.h"
#include "screens/system_view/processor/system_declaration_screen.h"
#include "screens/system_view/widgets/framed_target.h"
#include "setup_screen_fixture.h"
#include "support/log_capture.h"
#include "widgets/app_notification_overlay.h"

namespace quorvalen::testing {
namespace {

// The saved configurations of the setup screen, kept in the harness's documents folder.
class SetupSaved : public SetupScreenFixture {
protected:
    ProcessorSetupScreen* page = nullptr;

    // Built from the harness's directories and the store's own folder name, so the tests look
    // exactly where the store writes.
    QString folder() const { return QDir(app.directories().documents).filePath(SavedConfigurationStore::kFolderName); }
    QStringList files() const { return QDir(folder()).entryList({"*.json"}, QDir::Files); }
    void openConnected() {
        declareThreeWays();
        page = open();
        connectLumetra();
        ASSERT_EQ(page->content(), ProcessorSetupScreen::Content::system);
    }
    // Opens the panel from the whole-system line, saves under the proposed name and waits for the end.
    QString saveUnderProposedName() {
        click(find("processor_setup_saved"));
        settle(Millis(400));
        EXPECT_TRUE(shown("processor_saved_configurations"));
        click(find("saved_configurations_save"));
        settle(Millis(400));
        auto* field = find<QLineEdit>("saved_configuration_name");
        // The function returns a value, and ASSERT works only in functions returning void. The
        // failure is recorded by hand and an empty name goes back.
        if (!field) {
            ADD_FAILURE() << "no name dialog";
            return {};
        }
        // Read before the confirming click, while the dialog and its field are certainly still
        // there.
        const QString name = field->text();
        click(find("saved_configuration_name_ok"));
        // Polls for at most 60 rounds of 250 ms, or 15 s. If the save still runs after that, the
        // caller's checks show it.
        for (int i = 0; i < 60 && page->saving(); ++i) settle(Millis(250));
        settle(Millis(400));
        return name;
    }
    QStringList toasts() const {
        QStringList texts;
        for (const auto& toast : AppNotificationOverlay::instance().toasts()) texts << toast.message;
        return texts;
    }
};

TEST_F(SetupSaved, SavesUnderTheProposedNameViewsAndDeletes) {
    openConnected();
    const QString name = saveUnderProposedName();
    EXPECT_TRUE(name.startsWith("Nimbra Lumetra ")) << name.toStdString();
    // "Nimbra Lumetra " has 15 characters, so the rest is the date and time. Only its length is
    // compared, 11 characters, because the moment of saving varies.
    EXPECT_EQ(name.mid(15).size(), QStringLiteral("dd/MM HH:mm").size());
    // A slash cannot be part of a file name, yet one file is found directly in the folder. The
    // shown name therefore comes from somewhere other than the bare file name.
    EXPECT_TRUE(name.contains('/'));
    ASSERT_EQ(files().size(), 1) << "the file is inside " << folder().toStdString();
    ASSERT_TRUE(page->savedList());
    ASSERT_EQ(page->savedList()->size(), 1u);
    EXPECT_EQ(page->savedList()->front().name, name);
    EXPECT_EQ(impacts.last(), HapticImpact::light);
    EXPECT_FALSE(shown("saved_configuration_other_model"));
    shoot("processor_setup_saved_list");

    click(find("saved_configuration_view_0"));
    settle(Millis(400));
    auto* view = find<SavedConfigurationView>("saved_configuration_view");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->lines().first().first, "Master");
    shoot("processor_setup_saved_view");
    // Leaves the view, so that the list with its delete button is in front again.
    app.navigator().pop();
    settle(Millis(400));

    click(find("saved_configuration_delete_0"));
    settle(Millis(400));
    // Declines first and accepts afterwards: the same file has to survive the first question and
    // go after the second.
    click(find("saved_configuration_delete_cancel"));
    settle(Millis(400));
    EXPECT_EQ(files().size(), 1) << "declining keeps the file";
    click(find("saved_configuration_delete_0"));
    settle(Millis(400));
    click(find("saved_configuration_delete_yes"));
    settle(Millis(400));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(shown("saved_configuration_0"));
}

TEST_F(SetupSaved, AFileThatCannotBeWrittenIsSaidAndLosesNothing) {
    openConnected();
    // A plain file where the folder should be: the store cannot create it.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Created before the save, so that the line written on failure is caught.
    LogCapture log;
    saveUnderProposedName();
    EXPECT_FALSE(log.startingWith("saved_configuration_not_written: ").isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(toasts().contains("Not saved: the file could not be written.")) << toasts().join('|').toStdString();
    EXPECT_EQ(impacts.last(), HapticImpact::heavy);
    // A failed save also ends the saving state, so the page does not stay busy.
    EXPECT_FALSE(page->saving());
}

TEST_F(SetupSaved, AGainCommittedDuringTheSaveWritesNoFile) {
    openConnected();
    click(find("processor_setup_saved"));
    settle(Millis(400));
    click(find("saved_configurations_save"));
    settle(Millis(400));
    click(find("saved_configuration_name_ok"));
    // No time passes between the confirming click and this check, so the save has begun but is not
    // finished. The gain below has to land in that gap for the test to mean anything.
    ASSERT_TRUE(page->saving());
    auto d = connection->controller();
    // writeSetting receives a function that takes one output, so it can be applied to the outputs
    // of "grave". The change makes the reading unfit to keep: no file is written and the user is
    // told.
    page->state().writeSetting("grave", SystemSetting::gain, std::nullopt,
                               [d](int output) { return d->setGain(output, -4.0); });
    for (int i = 0; i < 60 && page->saving(); ++i) settle(Millis(250));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(toasts().contains("Not saved: the processor's reading did not come back whole."))
        << toasts().join('|').toStdString();
}

TEST_F(SetupSaved, WithoutAProcessorTheListIsKeptAndAnotherModelIsMarked) {
    // A 12-channel file listed while the 10-channel model is connected.
    const SavedConfigurationStore store = SavedConfigurationStore::forDocuments(app.directories().documents);
    std::vector<ChannelState> channels(12);
    // Each channel carries its own index, which is set here to match its place in the list.
    for (int i = 0; i < 12; ++i) channels[size_t(i)].index = i;
    channels[0].hpfFreqHz = 2500;
    channels[0].hpfSlope = Slope("24DBLKR");
    store.save(QStringLiteral("{}"), std::nullopt, QStringLiteral("Sarvik club"),
               ProcessorSnapshot(ProcessorProfile::sarvik(), -10, channels));
    page = open();
    // With no processor there is no whole-system line to start from, so the list is opened from
    // the rail.
    click(find("processor_setup_saved_rail"));
    settle(Millis(400));
    ASSERT_EQ(page->content(), ProcessorSetupScreen::Content::savedConfigurations);
    ASSERT_TRUE(shown("saved_configuration_0"));
    EXPECT_FALSE(shown("saved_configuration_other_model")) << "no marks without a processor";
    auto* save = find<SavedConfigurationsAdjustment>("processor_saved_configurations");
    // An empty onSave is how the panel is told that saving is not possible.
    EXPECT_FALSE(save->inputs().onSave) << "saving needs a processor";
    shoot("processor_setup_saved_without_processor");
    click(find("saved_configuration_view_0"));
    settle(Millis(400));
    auto* view = find<SavedConfigurationView>("saved_configuration_view");
    ASSERT_NE(view, nullptr);
    // 2500 Hz is shown as 2.5 kHz and the slope code by its full name. The low-pass was never set,
    // and shows a dash instead of a made-up value.
    EXPECT_TRUE(view->lines().contains(std::pair<QString, QString>("HPF (high-pass)", "2.5 kHz Linkwitz-Riley 24")));
    EXPECT_TRUE(view->lines().contains(std::pair<QString, QString>("LPF (low-pass)", "—")));
    app.navigator().pop();
    settle(Millis(400));
    click(find("processor_adjustment_close"));
    settle(Millis(400));
    // Closing the list without a processor leads back to the search, not to the system.
    EXPECT_EQ(page->content(), ProcessorSetupScreen::Content::search);

    declareThreeWays();
    connectLumetra();
    click(find("processor_setup_saved"));
    settle(Millis(400));
    // The file is the same as before. Only now is there a connected model to compare it with, so
    // the mark appears.
    EXPECT_TRUE(shown("saved_configuration_other_model"));
}

TEST_F(SetupSaved, ADeclarationTheStoreCannotKeepIsSaid) {
    openConnected();
    QFile::remove(app.scope().preferences().filePath());
    // A directory now stands at the path of the preferences file, so the file cannot be written
    // there.
    ASSERT_TRUE(QDir().mkpath(app.scope().preferences().filePath()));
    page->keepDeclaration(lumetraId, {});
    settle(Millis(100));
    EXPECT_TRUE(toasts().contains("The system was not saved. Try again.")) << toasts().join('|').toStdString();
    EXPECT_EQ(page->state().declaredWays()->size(), 3) << "what is shown stays";
    // Takes the directory away again, leaving the path free for the preferences file.
    QDir().rmdir(app.scope().preferences().filePath());
}

TEST(SystemDeclarationWays, OutputsTheProcessorLacksAreDropped) {
    AiViaConfig way;
    way.id = "grave";
    way.role = "grave";
    way.channels = {0, 11, 2};
    // With 8 outputs the valid indexes are 0 to 7. Output 11 is dropped, while 0 and 2 keep their
    // order and the way itself stays.
    const QList<AiViaConfig> kept = SystemDeclarationScreen::initialWays({way}, 8);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().channels, QList<int>({0, 2}));
    EXPECT_EQ(SystemDeclarationScreen::initialWays({}, 8).size(), 3) << "three default ways without a declaration";
}

TEST_F(SetupSaved, TheDeclarationScreenDropsMissingOutputsAndBackStoresNothing) {
    // Stored before the page opens, so this is the declaration it finds for the processor. Output
    // 11 of the first way is beyond the ten outputs 0 to 9, while output 4 of the second is valid.
    app.scope().preferences().setString(
        ("dc_system_" + lumetraId).toStdString(),
        R"({"vias":[{"id":"grave","role":"grave","channels":[11]},{"id":"agudo","role":"tweeter","channels":[4]}]})");
    page = open();
    connectLumetra();
    ASSERT_EQ(page->content(), ProcessorSetupScreen::Content::system);
    ASSERT_FALSE(find<FramedTarget>("processor_setup_system")->isDimmed());
    click(find("processor_setup_system"));
    settle(Millis(800));
    auto* screen = find<SystemDeclarationScreen>("system_declaration_screen");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->ways().first().channels.isEmpty()) << "output 11 is not on a 10-output processor";
    // One way without an output is enough to block confirming, although the other still has its
    // own.
    EXPECT_FALSE(screen->canConfirm());
    EXPECT_FALSE(shown("system_declaration_open_alignment")) << "nobody is signed in";
    EXPECT_TRUE(find<FramedTarget>("system_declaration_confirm")->isDimmed());
    shoot("processor_setup_declaration");
    // A dimmed target still takes the click, so the test presses it and checks that the screen
    // stays.
    click(find("system_declaration_confirm"));
    settle(Millis(400));
    EXPECT_TRUE(find<SystemDeclarationScreen>("system_declaration_screen")) << "the dimmed confirm does not close";
    EXPECT_EQ(screen->findChild<SystemBuilder*>()->state().clampedIndex(), 0) << "the first way without an output";

    // Picking a count replaces the ways being edited with defaults, but only on this screen.
    click(find("system_declaration_way_count_2"));
    settle(Millis(200));
    EXPECT_EQ(screen->ways().size(), 2) << "two default ways";
    // Read after the edit and before leaving, as the text that must be the same afterwards.
    const auto stored = app.scope().preferences().getString(("dc_system_" + lumetraId).toStdString());
    click(find("system_declaration_back"));
    settle(Millis(800));
    EXPECT_FALSE(find<SystemDeclarationScreen>("system_declaration_screen"));
    EXPECT_EQ(app.scope().preferences().getString(("dc_system_" + lumetraId).toStdString()), stored)
        << "leaving by back stores nothing";
    // The stored declaration and the edited one both have two ways, so this count alone could not
    // tell them apart. The comparison of the stored text above does that.
    EXPECT_EQ(page->state().declaredWays()->size(), 2);
}

}  // namespace
}  // namespace quorvalen::testing
