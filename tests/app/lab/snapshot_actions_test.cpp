/*
 * Follows saved graphs from a measured frame into the screen's state and on to the stored file.
 * The fixture feeds a synthetic frame to the landing actions, and the tests then take, delete and
 * recolour graphs through the key or the actions and check the state, the toasts and what a fresh
 * storage service reads. The flag that says whether the stored list has been read decides if an
 * action may write: before that, graphs stay in memory until adoptStoredSnapshots joins both
 * lists.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "core/async/detach.h"
#include "landing_screen_fixture.h"
#include "screens/landing/snapshot_actions.h"
#include "services/snapshot_storage_service.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {
namespace {

class SnapshotActionsTest : public testing_lab::LandingScreenTest {
protected:
    // A settled frame of 40 bands, as the analyser hands it over.
    void feedFrame(double delaySeconds = 0.0) {
        TransferFunctionData frame;
        for (int i = 0; i < 40; ++i) {
            // Spaces the bands evenly on a logarithmic scale: i = 0 gives 20 Hz and i = 39 gives
            // 20 * 1000 = 20000 Hz.
            frame.frequenciesHz.push_back(20.0 * std::pow(1000.0, i / 39.0));
            frame.magnitudeDb.push_back(-1.0);
            frame.phaseDeg.push_back(10.0);
            frame.coherence.push_back(0.9);
        }
        frame.streamingDelaySeconds = delaySeconds;
        frame.settled = true;
        state().isAnalyzing = true;
        LandingActions::onTransferFunctionUpdate(state(), frame);
        settle();
    }
    void pressSpace() {
        QTest::keyClick(screen->shortcuts(), Qt::Key_Space);
        settle();
    }
    // Reads the documents folder through a new service, so the result is what was written and not
    // what the state holds.
    std::vector<SavedGraphSnapshot> stored() { return SnapshotStorageService(app.scope().directories().documents).load(); }
    SavedGraphSnapshot graph(bool visible) {
        SavedGraphSnapshot::Fields fields;
        fields.name = "kept";
        fields.frequenciesHz = {100, 1000};
        fields.magnitudeDb = {0, 0};
        fields.phaseDeg = {0, 0};
        fields.isVisible = visible;
        return SavedGraphSnapshot(fields);
    }
};

TEST_F(SnapshotActionsTest, SpaceTakesTheLatestFrameAsASavedGraph) {
    // No frame has come yet, so the key gives a toast and adds no graph.
    pressSpace();
    EXPECT_TRUE(toasted("No data to save."));
    EXPECT_TRUE(state().savedSnapshots.empty());

    feedFrame(-0.0108);
    pressSpace();
    ASSERT_EQ(state().savedSnapshots.size(), 1u);
    const SavedGraphSnapshot& taken = state().savedSnapshots.front();
    EXPECT_TRUE(taken.name().startsWith("Snapshot 20")) << taken.name().toStdString();
    EXPECT_EQ(taken.frequenciesHz().size(), 40u);
    EXPECT_EQ(taken.phaseDeg().size(), 40u);
    EXPECT_EQ(taken.color(), QColor::fromRgba(0xFFE4FF1A));
    // With the unified chart showing, the graph is marked for that chart alone, although it
    // carries both magnitude and phase.
    EXPECT_TRUE(taken.showUnified());
    EXPECT_FALSE(taken.showMagnitude());
    EXPECT_FALSE(taken.showPhase());
    EXPECT_TRUE(taken.hasBakedDisplayProcessing());
    EXPECT_TRUE(taken.isVisible());
    // The distance ignores the sign of the delay: 0.0108 s at 344 m/s is 3.7152 m, or 371.52 cm.
    EXPECT_NEAR(*taken.distanceCentimeters(), 371.52, 1e-9);
    EXPECT_TRUE(state().isSavedSnapshotsSidebarOpen);
    EXPECT_TRUE(toasted("Saved chart (1/50)."));
    EXPECT_EQ(stored().size(), 1u) << "written at once";

    // No instant delay shown, 5 ms applied.
    state().showInstantDelayOverlay = false;
    state().appliedDelaySeconds = 0.005;
    feedFrame();
    SnapshotActions::addSnapshot(state());
    // With the overlay off the applied delay counts instead of the frame's: 0.005 s * 344 m/s =
    // 1.72 m.
    EXPECT_NEAR(*state().savedSnapshots.back().distanceCentimeters(), 172.0, 1e-9);

    // rtaSimple takes no phase; dual charts show magnitude and no phase.
    state().analysisMode = LandingAnalysisMode::rtaSimple;
    state().showUnifiedChart = false;
    SnapshotActions::addSnapshot(state());
    // The frame still has 40 phase values; the mode decides that they are not taken.
    EXPECT_TRUE(state().savedSnapshots.back().phaseDeg().empty());
    EXPECT_TRUE(state().savedSnapshots.back().showMagnitude());
    EXPECT_FALSE(state().savedSnapshots.back().showPhase());
}

TEST_F(SnapshotActionsTest, LimitsPaletteAndVisibility) {
    feedFrame();
    // Twelve graphs pass both limits under test: five visible at once, and eleven colours. Index
    // 10 has the last colour, and index 11 wraps round to the first.
    for (int i = 0; i < 12; ++i) SnapshotActions::addSnapshot(state());
    const auto& graphs = state().savedSnapshots;
    EXPECT_TRUE(graphs[4].isVisible());
    EXPECT_FALSE(graphs[5].isVisible()) << "the sixth is taken hidden";
    EXPECT_EQ(graphs[10].color(), QColor::fromRgba(0xFF5F5CFF));
    EXPECT_EQ(graphs[11].color(), QColor::fromRgba(0xFFE4FF1A)) << "the twelfth starts the palette again";
    while (state().savedSnapshots.size() < 50) SnapshotActions::addSnapshot(state());
    // The 51st is refused with a toast and the list stays as it is.
    SnapshotActions::addSnapshot(state());
    EXPECT_EQ(state().savedSnapshots.size(), 50u);
    EXPECT_TRUE(toasted("Maximum of 50 saved graphs reached."));

    // Valid indexes run from 0 to 49, so 50 is one past the end.
    SnapshotActions::deleteSnapshotAt(state(), 50);
    EXPECT_EQ(state().savedSnapshots.size(), 50u) << "outside the list: nothing";
    SnapshotActions::deleteSnapshotAt(state(), 0);
    EXPECT_EQ(state().savedSnapshots.size(), 49u);
    // Toasts count from 1, so index 0 is graph 1.
    EXPECT_TRUE(toasted("Graph 1 deleted."));
    EXPECT_EQ(stored().size(), 49u);
    SnapshotActions::addSnapshot(state());
    EXPECT_EQ(state().savedSnapshots.size(), 50u) << "a deletion makes room";
}

TEST_F(SnapshotActionsTest, RecolouringGoesThroughThePicker) {
    feedFrame();
    SnapshotActions::addSnapshot(state());
    const QColor before = state().savedSnapshots[0].color();
    // A closed picker may wait for its deletion: only the shown one counts.
    auto shown = [this](const QString& key) -> QWidget* {
        for (QWidget* widget : app.window().findChildren<QWidget*>(key))
            if (widget->isVisible()) return widget;
        return nullptr;
    };
    // A button that is not showing comes back as null, since the cast passes null through.
    auto pickerButton = [&](const char* key) {
        return qobject_cast<QAbstractButton*>(shown(QStringLiteral("saved_snapshots_color_") + key));
    };

    // The edit waits for the picker's answer, so it is detached and the test goes on to press the
    // buttons itself. settle() lets the picker appear first.
    detach(SnapshotActions::editSnapshotColorAt(state(), 0), "test");
    settle();
    ASSERT_NE(pickerButton("cancel_button"), nullptr);
    click(pickerButton("cancel_button"));
    // This has to be checked before the first save below, which shows the very same toast.
    EXPECT_FALSE(toasted("Graph 1 updated.")) << "cancelled: no toast";

    detach(SnapshotActions::editSnapshotColorAt(state(), 0), "test");
    settle();
    click(pickerButton("save_button"));
    EXPECT_TRUE(toasted("Graph 1 updated.")) << "the same colour still says so";
    EXPECT_EQ(state().savedSnapshots[0].color(), before);

    detach(SnapshotActions::editSnapshotColorAt(state(), 0), "test");
    settle();
    QWidget* hue = shown("saved_snapshots_color_hue_slider");
    ASSERT_NE(hue, nullptr);
    // A click three quarters along the slider picks another hue, so the saved colour must differ
    // from the first.
    QTest::mouseClick(hue, Qt::LeftButton, {}, QPoint(hue->width() * 3 / 4, hue->height() / 2));
    settle();
    click(pickerButton("save_button"));
    EXPECT_NE(state().savedSnapshots[0].color(), before);
    // Compared as rgba, because QColor equality also looks at the colour model, and a picked
    // colour may be held in another one than a colour read from the file.
    EXPECT_EQ(stored().at(0).color().rgba(), state().savedSnapshots[0].color().rgba());
}

TEST_F(SnapshotActionsTest, TheDelaySidebarTogglesOncePerLock) {
    SnapshotActions::toggleDelaySidebar(state());
    SnapshotActions::toggleDelaySidebar(state());
    EXPECT_TRUE(state().isDelaySidebarOpen) << "the second tap fell inside 280 ms";
    // Once the lock has run out the next tap counts again and closes the sidebar.
    advance(SnapshotActions::kDelaySidebarLock);
    SnapshotActions::toggleDelaySidebar(state());
    EXPECT_FALSE(state().isDelaySidebarOpen);
}

TEST_F(SnapshotActionsTest, GraphsTakenBeforeTheStoredListIsReadJoinIt) {
    // Written straight to the app's own folder, behind the lab's back: three stored graphs, two of
    // them visible.
    SnapshotStorageService(app.scope().directories().documents).save({graph(true), graph(true), graph(false)});
    // The lab as it stands before its settings load has read the stored graphs.
    state().savedSnapshots.clear();
    state().savedSnapshotsLoaded = false;
    feedFrame();
    pressSpace();
    pressSpace();
    EXPECT_EQ(stored().size(), 3u) << "nothing is written before the stored list is in";

    // Stored graphs go first and the new ones follow: 3 + 2 = 5, with indexes 3 and 4 taken by the
    // key. The stored ones are hidden, while the new ones stay visible, and the joined list is
    // written in that order.
    SnapshotActions::adoptStoredSnapshots(state());
    ASSERT_EQ(state().savedSnapshots.size(), 5u);
    EXPECT_EQ(state().savedSnapshots[0].name(), "kept");
    EXPECT_FALSE(state().savedSnapshots[0].isVisible()) << "stored graphs come in hidden";
    EXPECT_TRUE(state().savedSnapshots[3].isVisible());
    const std::vector<SavedGraphSnapshot> file = stored();
    ASSERT_EQ(file.size(), 5u);
    EXPECT_EQ(file[2].name(), "kept");
    EXPECT_TRUE(file[4].name().startsWith("Snapshot"));
}

}  // namespace
}  // namespace quorvalen
