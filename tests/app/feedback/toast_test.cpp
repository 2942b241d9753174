/*
 * Tests the toasts shown by showNotification: their text, order, lifetime, placement and stacking.
 * One process-wide overlay holds the list of toasts, newest first, and shows them through an entry
 * widget in the toasts layer of the application's root. The entry exists only while there is
 * something to show, so a null entry is the idle state. Virtual time drives the lifetimes, and
 * TearDown lets them run out because the overlay is shared by all tests.
 */
#include <QPushButton>

#include "feedback_fixture.h"
#include "widgets/app_notification_overlay.h"
#include "navigation/navigator_key.h"
#include "widgets/dialog_layer.h"
#include "widgets/layer_stack.h"

namespace quorvalen {
namespace {

class ToastTest : public FeedbackFixture {
protected:
    void TearDown() override {
        // Lets every toast of this test run out, so the process-wide overlay is idle again.
        app.scheduler().advance(Millis(10'000));
        EXPECT_TRUE(overlay().toasts().isEmpty());
    }
    AppNotificationOverlay& overlay() { return AppNotificationOverlay::instance(); }
    // There is no entry while the overlay is idle; the empty list then makes size checks fail
    // cleanly instead of following a null pointer.
    QList<NotificationToastCard*> cards() { return overlay().entry() ? overlay().entry()->cards() : QList<NotificationToastCard*>{}; }
};

TEST_F(ToastTest, BlankMessagesShowNothingAndTakeNoId) {
    for (const QString& blank : {QString(), QString("   "), QString(" \t\n ")}) {
        showNotification(blank, page());
        app.scheduler().advance(Millis(16));
        EXPECT_TRUE(overlay().toasts().isEmpty());
        EXPECT_EQ(overlay().entry(), nullptr);
        EXPECT_EQ(app.root().layers().layer(AppLayer::toasts), nullptr);
    }
    showNotification("  first  ", page());
    showNotification(" ", page());
    showNotification("second", page());
    ASSERT_EQ(overlay().toasts().size(), 2);
    // Index 1 is the older of the two, trimmed of its spaces. Its id is one below that of the
    // newer, so the blank message between them used none up.
    EXPECT_EQ(overlay().toasts()[1].message, "first");
    EXPECT_EQ(overlay().toasts()[0].id, overlay().toasts()[1].id + 1);
}

TEST_F(ToastTest, FiveQuickToastsStackNewestOnTopAndEachLeaves3260msAfterItsCall) {
    const Millis start = app.scheduler().now();
    for (int i = 0; i < 5; ++i) {
        showNotification(QString("toast %1").arg(i), page());
        EXPECT_FALSE(overlay().toasts().first().visible) << "laid out invisible first";
        app.scheduler().advance(Millis(100));
    }
    ASSERT_EQ(cards().size(), 5);
    for (const NotificationToastData& toast : overlay().toasts()) EXPECT_TRUE(toast.visible);
    // Newest on top, the oldest nearest the bottom edge, 10 px apart.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cards()[i]->message(), QString("toast %1").arg(4 - i));
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the edge from which the
    // gap is measured.
    for (int i = 0; i + 1 < 5; ++i)
        EXPECT_EQ(cards()[i]->cardGeometry().bottom() + 1 + NotificationOverlayPortal::kGap, cards()[i + 1]->cardGeometry().top());
    const QPixmap shot = app.window().grab();
    shot.save(screenshotFile("toasts_stack"));

    // Toast i was called at 100 i ms: visible until 3 s after, gone at 3.26 s after, oldest first.
    while (app.scheduler().now() < start + Millis(4000)) {
        // Each round rebuilds the expected lists from the clock alone. Toast 0 turns invisible at
        // 3000 ms and leaves at 3260; toast 4 does so at 3400 and 3660. In the 260 ms between, a
        // toast is still listed with visible false. Counting i down gives the newest-first order
        // of the overlay.
        const Millis at = app.scheduler().now() - start;
        QStringList present;
        QStringList visible;
        for (int i = 4; i >= 0; --i) {
            if (at < Millis(100 * i + 3260)) present << QString("toast %1").arg(i);
            if (at < Millis(100 * i + 3000)) visible << QString("toast %1").arg(i);
        }
        QStringList shownPresent;
        QStringList shownVisible;
        for (const NotificationToastData& toast : overlay().toasts()) {
            shownPresent << toast.message;
            if (toast.visible) shownVisible << toast.message;
        }
        ASSERT_EQ(shownPresent, present) << at.count() << " ms";
        ASSERT_EQ(shownVisible, visible) << at.count() << " ms";
        app.scheduler().advance(Millis(5));
    }
    EXPECT_EQ(overlay().entry(), nullptr);
    EXPECT_EQ(app.root().layers().layer(AppLayer::toasts), nullptr);
}

TEST_F(ToastTest, PlacementFollowsTheWindowWidth) {
    showNotification("A long notice that wraps over more than one line when the stack is at its widest, "
                     "so the width limit shows",
                     page());
    app.scheduler().advance(Millis(300));
    struct Case {
        int width;
        bool centred;
    };
    // The widths sit on both sides of the switch: 759 is the last with the wide layout, 760 the
    // first with the stack at the right.
    for (const Case c : {Case{500, true}, Case{759, true}, Case{760, false}, Case{1280, false}}) {
        resizeWindow(c.width, 700);
        ASSERT_EQ(cards().size(), 1);
        const QRect card = cards()[0]->cardGeometry();
        EXPECT_EQ(card.bottom() + 1, 700 - 24) << c.width;
        if (c.centred) {
            // The card fills the window but for 24 px on each side: at 500 it runs from 24 to 476.
            EXPECT_EQ(card.left(), 24) << c.width;
            EXPECT_EQ(card.right() + 1, c.width - 24) << c.width;
        } else {
            EXPECT_EQ(card.right() + 1, c.width - 24) << c.width;
            EXPECT_LE(card.width(), 360) << c.width;
            EXPECT_GT(card.left(), c.width / 2) << c.width;
        }
        app.window().grab().save(screenshotFile(QString("toast_width_%1").arg(c.width)));
    }
    // Below 268 px the stack keeps its minimum width of 220.
    resizeWindow(240, 600);
    // 240 less two margins of 24 would leave 192, under the minimum; 268 is where 220 + 48 just
    // fits.
    EXPECT_EQ(cards()[0]->cardGeometry().width(), 220);
}

TEST_F(ToastTest, ClicksGoThroughToastsToThePageAndToastsSitAboveDialogs) {
    int clicks = 0;
    QWidget* button = buttonOverThePage(clicks);
    showNotification("over the button", page());
    app.scheduler().advance(Millis(300));
    ASSERT_EQ(cards().size(), 1);
    const QPoint centre = cards()[0]->cardGeometry().center();
    // cardGeometry is relative to the card's parent, while childAt and the click need window
    // coordinates.
    const QPoint inWindow = cards()[0]->parentWidget()->mapTo(&app.window(), centre);
    // childAt passes over widgets that are transparent to mouse events, so it finds the button
    // beneath the card. The click then confirms it by real delivery.
    EXPECT_EQ(app.window().childAt(inWindow), button);
    clickWindowAt(inWindow);
    EXPECT_EQ(clicks, 1);

    // An open dialog stays beneath the toasts.
    auto* dialog = new QWidget;
    dialog->resize(300, 200);
    app.root().dialogs().addPopup(dialog);
    showNotification("over the dialog", page());
    // Qt keeps children in stacking order, the last on top, so a higher index means above.
    const QObjectList order = app.root().layers().children();
    EXPECT_GT(order.indexOf(overlay().entry()), order.indexOf(&app.root().dialogs()));
    // Taking the popup out does not delete it; the test created it and deletes it afterwards.
    app.root().dialogs().removePopup(dialog);
    delete dialog;
}

TEST_F(ToastTest, ContextsWithoutARootFallBackToTheNavigatorAndAGoneEntryIsInsertedAgain) {
    // Has no parent, so no application root can be found by going up from it.
    QWidget orphan;
    showNotification("from a page", page());
    ASSERT_NE(overlay().entry(), nullptr);
    // The layer that held the entry dropped it: the next toast inserts a new one.
    app.root().layers().setLayer(AppLayer::toasts, nullptr);
    EXPECT_EQ(overlay().entry(), nullptr);
    showNotification("from nowhere in particular", &orphan);
    ASSERT_NE(overlay().entry(), nullptr) << "falls back to the navigator's root";
    EXPECT_EQ(app.root().layers().layer(AppLayer::toasts), overlay().entry());
    // The first toast is still listed: the overlay keeps the list itself, so losing the entry
    // widget loses no message.
    EXPECT_EQ(overlay().toasts().size(), 2);

    // With no navigator either the message is dropped quietly.
    appNavigatorKey().attach(nullptr);
    showNotification("dropped", &orphan);
    // The key is shared by the process, so the navigator goes back before the check and later
    // notices can find it.
    appNavigatorKey().attach(&app.navigator());
    EXPECT_EQ(overlay().toasts().size(), 2);
}

}  // namespace
}  // namespace quorvalen
