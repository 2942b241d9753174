/*
 * Drives the saved graphs panel on the landing screen with real clicks and drags, and checks its
 * width rule on its own as a pure function. The screen tests open the panel by its handle, let the
 * motion run out, and then compare widgets with the screen's state. The state is read back after
 * row actions and set directly for the busy flag and the swapped sides, so both directions between
 * panel and state are covered.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "landing_screen_fixture.h"
#include "screens/landing/snapshot_actions.h"
#include "screens/landing/widgets/delay_controls_sidebar.h"
#include "screens/landing/widgets/saved_snapshots_sidebar.h"

namespace quorvalen {
namespace {

using testing::saveScreenshot;

TEST(SavedSnapshotsSidebarRules, PanelWidths) {
    struct Case {
        double available;
        std::optional<double> preferred;
        double width;
    };
    // Without a preferred width the panel takes what is left after 294, held between 0 and 300:
    // 500 gives 206, 400 gives 106, 294 gives 0, and 1000 stops at 300. A preferred width is
    // capped at 0.35 of the room: 500 wanted out of 1000 gives 350, while 220 out of 700 stays, as
    // the cap there is 245.
    for (const Case& c : {Case{1000, {}, 300}, Case{500, {}, 206}, Case{294, {}, 0}, Case{1000, 350.0, 350},
                          Case{1000, 500.0, 350}, Case{700, 220.0, 220}, Case{400, {}, 106}})
        EXPECT_DOUBLE_EQ(SavedSnapshotsSidebar::resolvePanelWidth(true, c.available, c.preferred), c.width) << c.available;
    // A closed panel has no width, however much room there is.
    EXPECT_EQ(SavedSnapshotsSidebar::resolvePanelWidth(false, 1000, {}), 0.0);
}

class SavedSidebarTest : public testing_lab::LandingScreenTest {
protected:
    SavedSnapshotsSidebar* sidebar() { return screen->savedSnapshotsSidebar(); }
    // Looks a widget up by its object name below the sidebar, and gives null when there is none of
    // that type.
    template <typename T = QWidget>
    T* part(const QString& key) { return sidebar()->findChild<T*>(key); }
};

TEST_F(SavedSidebarTest, RowsShowHideRenameAndDelete) {
    EXPECT_EQ(sidebar()->width(), SavedSnapshotsSidebar::kHandleWidth);
    EXPECT_EQ(sidebar()->handle()->toolTip(), "Open saved graphs panel");
    QTest::mouseClick(sidebar()->handle(), Qt::LeftButton);
    // The extra 20 ms carry the clock past the end of the motion, so that widths and visibility
    // are final.
    advance(SavedSnapshotsSidebar::kWidthMotion + Millis(20));
    EXPECT_TRUE(part("saved_snapshots_sidebar_empty")->isVisible());
    EXPECT_EQ(part<QLabel>("saved_snapshots_sidebar_empty")->text(), "No saved graphs.");

    takeGraphs(3);
    advance(SavedSnapshotsSidebar::kWidthMotion);
    EXPECT_FALSE(part("saved_snapshots_sidebar_empty")->isVisible());
    ASSERT_NE(part("saved_snapshots_sidebar_item_2"), nullptr);
    saveScreenshot(app.window(), "lab_saved_graphs_panel");

    // A tap on the row hides the graph.
    QTest::mouseClick(part("saved_snapshots_sidebar_item_0"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(state().savedSnapshots[0].isVisible());

    // Delete acts at once; rename waits until the menu has gone.
    QTest::mouseClick(part<QToolButton>("saved_snapshots_sidebar_item_1_menu"), Qt::LeftButton);
    settle();
    QMenu* menu = sidebar()->openMenu();
    ASSERT_NE(menu, nullptr);
    saveScreenshot(app.window(), "lab_saved_graphs_menu");
    // Triggering the action directly leaves the menu open, which lets the test see what happens
    // before and after it closes.
    menu->findChild<QAction*>("saved_snapshots_sidebar_item_1_delete")->trigger();
    EXPECT_EQ(state().savedSnapshots.size(), 2u);
    menu->close();
    settle();

    // The rows are numbered anew after the deletion, so this is the first of the two that remain.
    QTest::mouseClick(part<QToolButton>("saved_snapshots_sidebar_item_0_menu"), Qt::LeftButton);
    settle();
    menu = sidebar()->openMenu();
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>("saved_snapshots_sidebar_item_0_rename")->trigger();
    EXPECT_EQ(app.window().findChild<QWidget*>("saved_snapshots_rename_input"), nullptr) << "not while the menu shows";
    menu->close();
    settle();
    QWidget* rename = nullptr;
    // More than one widget may carry this name, so the visible one is looked for.
    for (QWidget* w : app.window().findChildren<QWidget*>("saved_snapshots_rename_input"))
        if (w->isVisible()) rename = w;
    EXPECT_NE(rename, nullptr) << "the rename dialog opens once the menu has gone";
}

TEST_F(SavedSidebarTest, FileButtonsWaitWhileBusyAndTheHandleDrags) {
    app.window().resize(1008, 800);  // a charts row of 1000
    settle();
    QTest::mouseClick(sidebar()->handle(), Qt::LeftButton);
    advance(SavedSnapshotsSidebar::kWidthMotion + Millis(20));
    EXPECT_DOUBLE_EQ(sidebar()->panelWidth(), 300);
    // The panel's 300 and 30 for the handle.
    EXPECT_EQ(sidebar()->width(), 330);

    // Save and load wait while a file is being handled; adding a graph does not need the file
    // dialogs and stays possible.
    state().safeSetState([this] { state().isSnapshotFileBusy = true; });
    settle();
    EXPECT_FALSE(part("saved_snapshots_sidebar_save_button")->isEnabled());
    EXPECT_FALSE(part("saved_snapshots_sidebar_load_button")->isEnabled());
    EXPECT_TRUE(part("saved_snapshots_sidebar_add_button")->isEnabled());

    sidebar()->dragBy(50);
    EXPECT_DOUBLE_EQ(sidebar()->panelWidth(), 350) << "dragging a left panel to the right widens it";
    sidebar()->dragBy(50);
    EXPECT_DOUBLE_EQ(sidebar()->panelWidth(), 350) << "capped by 0.35 of the row";
    // 350 - 500 would be negative; the panel stops at its smallest width, 220.
    sidebar()->dragBy(-500);
    EXPECT_DOUBLE_EQ(sidebar()->panelWidth(), 220);

    QTest::mouseClick(sidebar()->handle(), Qt::LeftButton);
    settle();
    // The preferred width is checked because it outlives closing, and a drag that changed it would
    // show at the next opening.
    sidebar()->dragBy(100);
    EXPECT_DOUBLE_EQ(*sidebar()->preferredWidth(), 220) << "a closed panel does not drag";

    // Swapping moves this sidebar to the right of the delay sidebar, which now stands left of the
    // chart, and the handle changes sides too.
    state().safeSetState([this] { state().swapSidebars = true; });
    settle();
    EXPECT_GT(sidebar()->geometry().left(), screen->delaySidebar()->geometry().right());
    EXPECT_EQ(sidebar()->handle()->side(), SidebarEdgeSide::right);
    EXPECT_LT(screen->delaySidebar()->geometry().left(),
              screen->findChild<QWidget*>("charts_with_sidebars_chart_region")->geometry().left());
}

}  // namespace
}  // namespace quorvalen
