/*
 * Tests the shell, cards and sidebar that frame a page, in a real window. Shell tests push a page
 * through pushShell and then read child widgets by object name, their geometry and their
 * visibility. The last two tests follow the blurred capture that frosted surfaces share: when it
 * is taken, reused, dropped and taken again. They count captures relative to a starting value,
 * because captureCount is a static total that other tests also raise.
 */
#include <QLabel>
#include <QVBoxLayout>

#include "feedback_fixture.h"
#include "theme/app_theme.h"
#include "widgets/branded_background_shell.h"
#include "widgets/branded_surface_card.h"
#include "widgets/frosted_backdrop.h"
#include "widgets/sidebar_panel_container.h"

namespace quorvalen {
namespace {

class FramingTest : public FeedbackFixture {
protected:
    // A page of its own pushed on the navigator, holding the given shell.
    BrandedBackgroundShell* pushShell(BrandedBackgroundShell::Options options) {
        auto* shell = new BrandedBackgroundShell(std::move(options));
        app.navigator().pushPage(shell, "/framing");
        // Delivers pending layout requests before the due timers run, so callers can read final
        // geometry straight away.
        QCoreApplication::sendPostedEvents();
        app.scheduler().runDue();
        return shell;
    }
};

// A block of one colour, to see through the frosted surfaces.
QWidget* colourBlock(QWidget* parent, const QColor& colour, const QRect& geometry) {
    auto* block = new QWidget(parent);
    QPalette palette = block->palette();
    palette.setColor(QPalette::Window, colour);
    block->setPalette(palette);
    // A plain child widget does not paint its palette's window colour without this, and the block
    // would stay unseen.
    block->setAutoFillBackground(true);
    block->setGeometry(geometry);
    block->show();
    return block;
}

TEST_F(FramingTest, RestoreStripOnlyWithHiddenBarAndACallback) {
    int restores = 0;
    auto* body = new QWidget;
    BrandedBackgroundShell* shell = pushShell({"Lab", "", nullptr, {}, body, false, nullptr});
    auto* strip = shell->findChild<QWidget*>("branded_background_restore_bar");
    ASSERT_NE(strip, nullptr);
    // isVisibleTo asks whether the widget would show if the shell did, so the answer depends on
    // the widgets between them and not on the window.
    EXPECT_FALSE(strip->isVisibleTo(shell));
    EXPECT_FALSE(shell->appBar()->isVisibleTo(shell));

    shell->setOnRestoreAppBar([&] { ++restores; });
    EXPECT_TRUE(strip->isVisibleTo(shell));
    EXPECT_EQ(strip->geometry(), QRect(0, 0, shell->width(), 20));
    // The click goes to the window at the strip's centre, 10 px below its top, so it also fails if
    // something else covers the strip.
    clickWindowAt(strip->mapTo(&app.window(), strip->rect().center()));
    EXPECT_EQ(restores, 1);

    // The callback is still set here; the visible bar alone is enough to hide the strip.
    shell->setShowAppBar(true);
    EXPECT_FALSE(strip->isVisibleTo(shell));
    EXPECT_EQ(shell->appBar()->height(), 56);
}

TEST_F(FramingTest, TitleLinesAndBackButton) {
    BrandedBackgroundShell* shell = pushShell({"Settings", "", nullptr, {}, new QWidget, true, nullptr});
    auto* subtitle = shell->findChild<QLabel*>("branded_background_subtitle");
    EXPECT_FALSE(subtitle->isVisibleTo(shell)) << "an empty subtitle shows only the title";
    shell->setTitle("Settings", "Language and theme");
    EXPECT_TRUE(subtitle->isVisibleTo(shell));
    EXPECT_TRUE(shell->findChild<QWidget*>("branded_background_back")->isVisibleTo(shell));
    shell->grab().save(screenshotFile("branded_background_shell"));
}

TEST_F(FramingTest, BackgroundPictureOnlyInTheDarkThemeAndByOrientation) {
    BrandedBackgroundShell* shell = pushShell({"Lab", "", nullptr, {}, new QWidget, true, nullptr});
    auto* picture = shell->findChild<QWidget*>("branded_background_image_opacity");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(themeDataOf(shell).dark);
    EXPECT_TRUE(picture->isVisibleTo(shell));
    app.scope().themeMode().setThemeMode(ThemeMode::light);
    // The theme is read after 400 ms of virtual time, not directly after the call, which leaves
    // room for a gradual change.
    app.scheduler().advance(Millis(400));
    EXPECT_FALSE(themeDataOf(shell).dark);
    EXPECT_FALSE(picture->isVisibleTo(shell));

    // The longer side decides: 400 x 800 takes the portrait picture and 800 x 400 the other. A
    // square size is not pinned down here.
    EXPECT_EQ(BrandedBackgroundShell::backgroundKey(QSize(400, 800)), "assets/images/quorvalen_background_portrait.webp");
    EXPECT_EQ(BrandedBackgroundShell::backgroundKey(QSize(800, 400)), "assets/images/AF-Tela Inicial App_Quorvalen.png");
}

TEST_F(FramingTest, SurfaceCardTitleAndDivider) {
    // The card is never shown. isVisibleTo and the layout margins can be read without a window.
    BrandedSurfaceCard card(new QLabel("content"));
    EXPECT_FALSE(card.findChild<QWidget*>("branded_surface_card_title")->isVisibleTo(&card));
    EXPECT_FALSE(card.findChild<QWidget*>("branded_surface_card_divider")->isVisibleTo(&card));
    EXPECT_EQ(card.layout()->contentsMargins(), QMargins(16, 16, 16, 16));
    card.setTitle("Delay");
    EXPECT_TRUE(card.findChild<QWidget*>("branded_surface_card_title")->isVisibleTo(&card));
    EXPECT_TRUE(card.findChild<QWidget*>("branded_surface_card_divider")->isVisibleTo(&card));
    BrandedSurfaceCard padded(new QLabel("x"), QMargins(4, 5, 6, 7));
    EXPECT_EQ(padded.layout()->contentsMargins(), QMargins(4, 5, 6, 7));
}

TEST_F(FramingTest, FrostedSurfacesShareOneBlurredCaptureOfWhatLiesBehind) {
    auto* body = new QWidget;
    BrandedBackgroundShell* shell = pushShell({"Lab", "", nullptr, {}, body, true, nullptr});
    // The block covers x 0 to 300 and the sidebar x 20 to 300, so the sidebar lies wholly over
    // red. The card starts at 600, far enough away for the blur not to carry red into it.
    colourBlock(body, Qt::red, QRect(0, 0, 300, 700));
    auto* sidebar = new SidebarPanelContainer(280, new QLabel("panel"), QMargins(12, 12, 12, 12), body);
    sidebar->setGeometry(20, 20, 280, 400);
    sidebar->show();
    auto* card = new BrandedSurfaceCard(new QLabel("card"), std::nullopt, "Card", body);
    card->setGeometry(600, 40, 300, 160);
    card->show();
    QCoreApplication::sendPostedEvents();
    // What lies behind changed without a surface moving: the page says so.
    FrostedBackdrop::invalidate(body);

    const int before = FrostedBackdrop::captureCount();
    // Painting the window is what triggers a capture. Sidebar and card both need one here, yet the
    // count rises by one.
    const QImage first = app.window().grab().toImage();
    EXPECT_EQ(FrostedBackdrop::captureCount(), before + 1) << "one capture for every surface of the layer";
    app.window().grab();
    EXPECT_EQ(FrostedBackdrop::captureCount(), before + 1) << "reused while nothing moved";

    // The red block behind the sidebar shows through it; the card over the dark page does not turn red.
    const QColor throughSidebar = sidebar->grab().toImage().pixelColor(140, 200);
    // The points are pixels of the grabbed images, equal to widget coordinates at a device pixel
    // ratio of 1: the centre of the 280 x 400 sidebar, and a spot in the lower half of the 300 x
    // 160 card.
    const QColor throughCard = card->grab().toImage().pixelColor(150, 120);
    EXPECT_GT(throughSidebar.red(), throughSidebar.blue() + 40);
    EXPECT_LT(throughCard.red(), 80);
    first.save(screenshotFile("frosted_surfaces"));

    card->move(620, 40);
    app.window().grab();
    // The single grabs of sidebar and card are in this count too: they used the held capture, or
    // it would be higher.
    EXPECT_EQ(FrostedBackdrop::captureCount(), before + 2) << "captured again after a surface moved";
    EXPECT_NE(sidebar->shadow(), nullptr);
    EXPECT_EQ(sidebar->shadow()->geometry().center(), sidebar->geometry().center());
    (void)shell;
}

TEST_F(FramingTest, ASurfaceGoesAwayWithTheWidgetHoldingIt) {
    auto* body = new QWidget;
    pushShell({"Lab", "", nullptr, {}, body, true, nullptr});
    auto* holder = new QWidget(body);
    holder->setGeometry(0, 0, 600, 400);
    auto* outer = new BrandedSurfaceCard(new QLabel("outer"), std::nullopt, "Outer", holder);
    outer->setGeometry(20, 20, 400, 300);
    auto* inner = new BrandedSurfaceCard(new QLabel("inner"), std::nullopt, "Inner", holder);
    // The inner card lies inside the outer one's area but is its sibling, so two overlapping
    // surfaces go away in the same deletion.
    inner->setGeometry(60, 60, 200, 120);
    holder->show();
    QCoreApplication::sendPostedEvents();
    FrostedBackdrop::invalidate(body);
    const int before = FrostedBackdrop::captureCount();
    app.window().grab();
    // Without a held capture the deletion below would have nothing to drop and the test would
    // prove nothing.
    ASSERT_GT(FrostedBackdrop::captureCount(), before) << "the window holds captures to drop";

    // Each card drops the captures while the holder is deleting its children.
    delete holder;
    // Runs what the deletion posted, so that the last grab paints a window that has settled
    // without the cards.
    QCoreApplication::processEvents();
    EXPECT_FALSE(app.window().grab().isNull());
}

}  // namespace
}  // namespace quorvalen
