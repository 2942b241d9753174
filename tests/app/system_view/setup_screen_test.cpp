/*
 * Checks the system view at three depths: the pure calculations behind it, the view alone on a
 * page, and the setup screen of a running app. The SystemViewPage tests feed a hand-made model
 * through setInputs and read back geometry, pointing, unfolding and scrolling. The
 * SetupScreenFixture tests instead let the declared ways and the simulated processor's answers
 * travel through the real connection to the screen. Layout and animation advance on the virtual
 * clock, so a check on a settled result comes after a settle. Screenshots are saved at the main
 * stages.
 */
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "scene_ways.h"
#include "screens/system_view/scene/system_scene.h"
#include "screens/system_view/widgets/framed_target.h"
#include "screens/system_view/widgets/via_band_strip.h"
#include "screens/system_view/widgets/via_card.h"
#include "providers/app_theme_provider.h"
#include "theme/app_theme.h"
#include "setup_screen_fixture.h"

namespace quorvalen::testing {
namespace {

TEST(SystemViewGainSpan, CommonScaleOfTheCards) {
    const auto withGain = [](std::optional<double> db) {
        SystemVia way;
        way.gainDb = db;
        return way;
    };
    const struct {
        QList<std::optional<double>> gains;
        double span;
    } cases[] = {{{0.0, 0.0}, 6}, {{-6.0, 2.0}, 6}, {{6.5}, 12}, {{-13.0, 1.0}, 18}, {{std::nullopt, 3.0}, 6}, {{}, 6}};
    for (const auto& c : cases) {
        QList<SystemVia> ways;
        for (const auto& g : c.gains) ways << withGain(g);
        EXPECT_DOUBLE_EQ(gainSpanDbOf(ways), c.span);
    }
}

// The shape holds the scroll range, the visible height and the position. With a range of 600 and
// 400 visible, the content is 1000 high, so the thumb takes 400 * 400 / 1000 = 160 of the lane. No
// shape, or a range of 0, gives no thumb.
TEST(SystemViewScrollThumb, LengthAndTravel) {
    const ScrollBarPainter none(std::nullopt, Qt::white);
    EXPECT_FALSE(none.thumbIn({4, 400}));
    EXPECT_FALSE(ScrollBarPainter(ScrollShape{0, 400, 0}, Qt::white).thumbIn({4, 400}));
    const auto top = ScrollBarPainter(ScrollShape{600, 400, 0}, Qt::white).thumbIn({4, 400});
    ASSERT_TRUE(top);
    EXPECT_DOUBLE_EQ(top->height(), 160);
    EXPECT_DOUBLE_EQ(top->top(), 0);
    const auto bottom = ScrollBarPainter(ScrollShape{600, 400, 600}, Qt::white).thumbIn({4, 400});
    EXPECT_DOUBLE_EQ(bottom->bottom(), 400) << "at the end it touches the bottom of the lane";
    // In proportion the thumb would be under 2 high here, so the lower limit of 24 applies.
    EXPECT_DOUBLE_EQ(ScrollBarPainter(ScrollShape{100000, 400, 0}, Qt::white).thumbIn({4, 400})->height(), 24);
}

// The system view alone on a page, with plain parts for the brand, settings and empty state.
class SystemViewPage : public SetupScreenFixture {
protected:
    SystemView* view = nullptr;
    QWidget* page = nullptr;

    SystemViewModel threeWays() {
        SystemViewModel model;
        model.vias = {cones("grave", 12, 2, 0), wayOf("medio", "medio", TransducerFamily::cone, 6.5, 2, 1),
                      wayOf("agudo", "tweeter", TransducerFamily::tweeter, 1, 1, 2)};
        // An undeclared output has neither a role nor a transducer class. The helper fills in a
        // family, so it is reset afterwards. The id also ends up in the card's object name,
        // system_view_card_output-3.
        SystemVia output = wayOf("output-3", "", TransducerFamily::cone, std::nullopt, 0, 3);
        output.transducerClass.reset();
        model.undeclaredOutputs = {output};
        return model;
    }
    // The inputs are set before the page is pushed, so the view already has its model when it is
    // first shown. The view is not ready for checks until the 600 ms for the push have passed.
    void host(const SystemViewModel& model) {
        page = new QWidget;
        auto* whole = new QWidget;
        whole->setFixedHeight(40);
        auto* brand = new QWidget;
        brand->setFixedHeight(52);
        auto* empty = new QWidget;
        empty->setObjectName("empty_state");
        empty->setFixedSize(120, 120);
        view = new SystemView(clock, whole, brand, empty, page);
        SystemViewInputs inputs;
        inputs.model = model;
        view->setInputs(inputs);
        app.navigator().pushPage(page, QStringLiteral("system_view_host"));
        settle(Millis(600));
    }
    void sizeTo(int w, int h) {
        view->resize(w, h);
        settle(Millis(50));
    }
    // Sizes the view so that its card list is exactly that high.
    void listTo(int listHeight) {
        // The list height follows from the view height through the layout, so it is approached by
        // correction: if the list comes out 20 too low at 700, the next try is 720. Six rounds at
        // the most, and the assertion catches a height that was not reached.
        int h = 700;
        for (int i = 0; i < 6 && view->listHeight() != listHeight; ++i) {
            sizeTo(1000, h);
            h += listHeight - view->listHeight();
        }
        ASSERT_EQ(view->listHeight(), listHeight);
        // Gives the cards time to finish folding or unfolding before a test reads them.
        settle(Millis(1000));
    }
    QStringList unfolded() const {
        QStringList ids;
        for (ViaCard* card : view->cardsInOrder())
            if (card->inputs().unfolded) ids << card->inputs().via.id;
        return ids;
    }
};

TEST_F(SystemViewPage, LaysOutTopPartStripAndCardsBySize) {
    host(threeWays());
    // At 1000 wide the top part takes 380 on the left and the strip runs below it over the full
    // width, 572 + 128 = 700. At 400 the parts are stacked, and 324 is 36 % of the height of 900.
    // For a height of 500 that share would be 180, but the top part stays at 220, and the strip
    // shrinks to 86.
    const struct {
        int w, h;
        QRect top, strip;
    } cases[] = {
        {1000, 700, QRect(0, 0, 380, 572), QRect(0, 572, 1000, 128)},
        {400, 900, QRect(0, 0, 400, 324), QRect(0, 324, 400, 128)},
        {300, 500, QRect(0, 0, 300, 220), QRect(0, 220, 300, 86)},
    };
    for (const auto& c : cases) {
        sizeTo(c.w, c.h);
        EXPECT_EQ(view->topPart(), c.top) << c.w << "x" << c.h;
        EXPECT_EQ(view->stripRect(), c.strip) << c.w << "x" << c.h;
    }
    // Cards: the last declared way first, then the undeclared outputs.
    QStringList order;
    for (ViaCard* card : view->cardsInOrder()) order << card->objectName();
    EXPECT_EQ(order, QStringList({"system_view_card_agudo", "system_view_card_medio", "system_view_card_grave",
                                  "system_view_card_output-3"}));

    // With undeclared outputs alone there is nothing to draw in the scene or strip, so the empty
    // state takes the place, while the output keeps its card.
    SystemViewInputs none;
    none.model.undeclaredOutputs = threeWays().undeclaredOutputs;
    view->setInputs(none);
    sizeTo(400, 900);
    EXPECT_EQ(view->topPart().height(), 220) << "no declared way: 220 high whatever the height";
    EXPECT_TRUE(view->stripRect().isEmpty());
    EXPECT_TRUE(find("empty_state"));
    EXPECT_EQ(view->cardsInOrder().size(), 1);
}

TEST_F(SystemViewPage, AllCardsUnfoldOnlyWhenTheListFitsThem) {
    host(threeWays());
    // 446 is the exact height at which the three declared ways fit unfolded beside the folded
    // output card. One pixel less folds them together, not just the last one, and from then on
    // pointing decides which card is open.
    listTo(446);
    EXPECT_EQ(unfolded(), QStringList({"agudo", "medio", "grave"}));
    listTo(445);
    EXPECT_TRUE(unfolded().isEmpty());
    view->pointAt(QStringLiteral("medio"));
    settle(Millis(600));
    EXPECT_EQ(unfolded(), QStringList({"medio"}));
    EXPECT_TRUE(view->cardOf("agudo")->inputs().dimmed);
    EXPECT_FALSE(view->cardOf("medio")->inputs().dimmed);
}

TEST_F(SystemViewPage, OnePointingForSceneStripAndCards) {
    host(threeWays());
    sizeTo(1000, 700);
    // Pointing is kept as a card id, and the selected way is derived from it. The two differ for
    // an undeclared output, which can be pointed but selects no way.
    click(view->cardOf("grave"));
    EXPECT_EQ(view->pointedId(), "grave");
    EXPECT_EQ(view->selectedWayId(), "grave");
    click(view->cardOf("grave"));
    EXPECT_FALSE(view->pointedId()) << "tapping the pointed card un-points it";
    click(view->cardOf("output-3"));
    EXPECT_EQ(view->pointedId(), "output-3");
    EXPECT_FALSE(view->selectedWayId()) << "an undeclared output is no way of the scene or strip";
    EXPECT_TRUE(view->cardOf("grave")->inputs().dimmed);

    // The pointed card output-3 vanishes from the new model, so its id must not outlive it;
    // otherwise the remaining cards would stay dimmed for a card that no longer exists.
    SystemViewModel without = threeWays();
    without.undeclaredOutputs.clear();
    SystemViewInputs inputs;
    inputs.model = without;
    view->setInputs(inputs);
    EXPECT_FALSE(view->pointedId()) << "a model without the pointed card leaves nothing pointed";
}

TEST_F(SystemViewPage, RevealsThePointedCardOnceTheLayoutIsStill) {
    MotionSettings::setAnimationsEnabled(false);
    // Copies of output-3 with the ids 4 to 7 bring the list to eight cards, more than fit in a
    // view 420 high, so there is something to scroll.
    SystemViewModel many = threeWays();
    for (int i = 4; i < 8; ++i) {
        SystemVia output = many.undeclaredOutputs.first();
        output.id = QStringLiteral("output-%1").arg(i);
        output.outputs = {i};
        many.undeclaredOutputs << output;
    }
    host(many);
    sizeTo(1000, 420);
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(view->moreBelow());
    view->pointAt(QStringLiteral("output-7"));
    // Pointing merely notes the reveal. The scroll waits because folding and unfolding still move
    // the cards, and a target computed now would be wrong.
    EXPECT_TRUE(view->revealPending());
    settle(Millis(2000));
    EXPECT_FALSE(view->revealPending());
    ViaCard* last = view->cardOf("output-7");
    // The card's position in the list minus the scroll value is its position in the viewport, so
    // the two checks together say that the whole card is in sight.
    const int top = last->y() - bar->value();
    EXPECT_GE(top, 0);
    EXPECT_LE(top + last->height(), view->scrollArea()->viewport()->height());
    bar->setValue(bar->maximum());
    settle(Millis(50));
    EXPECT_FALSE(view->moreBelow()) << "at the end no fade";
    // With the list at its end the second last card is already in view, so the scroll value has to
    // stay exactly as it was.
    const int before = bar->value();
    view->pointAt(QStringLiteral("output-6"));
    settle(Millis(2000));
    EXPECT_EQ(bar->value(), before) << "a card already in sight does not scroll the list";
}

// The device sign leads to the search in this state, the system sign is dimmed, and the equalizer
// and zero signs of a connected processor are absent.
TEST_F(SetupScreenFixture, WithoutAProcessorTheRailShowsDeviceSystemAndSavedSettings) {
    ProcessorSetupScreen* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->content(), ProcessorSetupScreen::Content::search);
    EXPECT_EQ(page->rail()->signKeys(), QStringList({"processor_setup_back", "processor_setup_device",
                                                      "processor_setup_system", "processor_setup_saved_rail"}));
    EXPECT_EQ(find("processor_setup_device")->toolTip(), "Processor");
    EXPECT_TRUE(find<FramedTarget>("processor_setup_system")->isDimmed());
    EXPECT_TRUE(shown("processor_setup_search"));
    EXPECT_EQ(page->rail()->width(), 88) << "a vertical rail on a wide screen";
    shoot("processor_setup_search");
}

// The ways are stored before the screen opens, and the link comes up while the screen is already
// showing, so the change from search to system happens in front of it.
TEST_F(SetupScreenFixture, AConnectedProcessorShowsItsDeclaredSystem) {
    declareThreeWays();
    ProcessorSetupScreen* page = open();
    connectLumetra();
    ASSERT_EQ(page->content(), ProcessorSetupScreen::Content::system);
    EXPECT_EQ(page->rail()->signKeys(), QStringList({"processor_setup_back", "processor_setup_device",
                                                      "processor_setup_system", "processor_setup_equalizer",
                                                      "processor_setup_zero"}));
    EXPECT_EQ(find("processor_setup_device")->toolTip(), "Disconnect");
    SystemView* view = page->systemView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->cardsInOrder().first()->objectName(), "system_view_card_agudo");
    EXPECT_EQ(view->inputs().model.vias.size(), 3);
    EXPECT_EQ(page->state().alignmentSessionOpen(), false);
    EXPECT_TRUE(view->inputs().ambient);
    EXPECT_TRUE(shown("processor_setup_main_volume"));
    EXPECT_DOUBLE_EQ(page->systemOpacity(), 1.0);
    EXPECT_FALSE(shown("processor_system_write_guard"));
    settle(Millis(1500));
    shoot("processor_setup_live_1280x720");

    click(view->cardOf("medio"));
    settle(Millis(1000));
    EXPECT_EQ(view->pointedId(), "medio");
    shoot("processor_setup_pointed_card");

    // A portrait window turns the rail into a horizontal bar 56 high at the top edge. The state
    // and the connection stay the same, so this is purely a change of layout.
    app.window().resize(720, 1280);
    settle(Millis(1500));
    EXPECT_EQ(page->rail()->inputs().axis, Qt::Horizontal);
    EXPECT_EQ(page->rail()->height(), 56);
    EXPECT_EQ(page->rail()->y(), 0);
    shoot("processor_setup_live_720x1280");

    app.scope().themeMode().setThemeMode(ThemeMode::light);
    app.window().resize(1280, 720);
    settle(Millis(1500));
    // The cards in their scroll view take the new theme: its palette reaches them, and they paint on its surface.
    ViaCard* medio = view->cardOf("medio");
    EXPECT_EQ(medio->palette().color(QPalette::WindowText), AppTheme::light().palette().color(QPalette::WindowText));
    // One pixel near the left edge at half height samples the painted surface. On the grey scale
    // of 0 to 255 a value above 160 is light, so a card still painted in the dark theme fails here
    // even if its palette is right.
    const QImage card = medio->grab().toImage();
    EXPECT_GT(qGray(card.pixel(30, card.height() / 2)), 160);
    const auto* caption = page->findChild<QWidget*>("input_source_caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_LT(qGray(caption->palette().color(caption->foregroundRole()).rgb()), 160) << "the input caption is dark ink on the light page";
    shoot("processor_setup_light");
    app.scope().themeMode().setThemeMode(ThemeMode::dark);
}

// A lost link is treated as temporary: the old values stay visible but faded, and a guard above
// them takes the touches until a new controller is ready.
TEST_F(SetupScreenFixture, ADroppedLinkKeepsTheStaleSystemUntilTheProcessorIsBack) {
    declareThreeWays();
    ProcessorSetupScreen* page = open();
    connectLumetra();
    const auto before = connection->controller();
    lumetra.dropConnection();
    settle(Millis(50));
    ASSERT_EQ(connection->reconnectTarget(), lumetraId);
    EXPECT_EQ(page->content(), ProcessorSetupScreen::Content::system);
    // The fade to the stale opacity takes time, so it is checked later than the content, which
    // must not change even for a moment.
    settle(Millis(400));
    EXPECT_NEAR(page->systemOpacity(), ProcessorSetupScreen::kStaleOpacity, 1e-9);
    EXPECT_TRUE(shown("processor_reconnecting"));
    EXPECT_EQ(find("processor_reconnecting")->toolTip(), "Connecting…");
    EXPECT_TRUE(shown("processor_system_write_guard"));
    EXPECT_EQ(page->systemView()->y(), 56);
    const std::optional<QString> pointed = page->systemView()->pointedId();
    // The click goes to the guard at the place where the medio card lies below it. The pointed id
    // is compared with its value from before, since a click that got through would have changed it
    // to medio.
    click(find("processor_system_write_guard"), page->systemView()->cardOf("medio")->mapTo(page, QPoint(20, 20)));
    EXPECT_EQ(page->systemView()->pointedId(), pointed) << "the stale system ignores touches";
    EXPECT_EQ(page->rail()->signKeys().contains("processor_setup_saved_rail"), true);
    shoot("processor_setup_stale_with_chip");

    // The simulator has to accept links again and the central has to advertise it for the
    // reconnection to succeed. The 30 s cover the search and the new connection, which brings a
    // controller of its own.
    lumetra.reconnect();
    central->setScanResults({FakeBleCentral::advertisement(lumetraId, "Nimbra Lumetra", -60)});
    settle(Millis(30000));
    ASSERT_EQ(connection->status(), ProcessorStatus::ready);
    EXPECT_NE(connection->controller(), before);
    settle(Millis(3000));
    EXPECT_EQ(page->content(), ProcessorSetupScreen::Content::system);
    EXPECT_DOUBLE_EQ(page->systemOpacity(), 1.0);
    EXPECT_FALSE(shown("processor_reconnecting"));
    EXPECT_FALSE(shown("processor_system_write_guard"));
}

TEST_F(SetupScreenFixture, GivingUpTheReconnectionShowsTheSearchOverTheStaleSystem) {
    declareThreeWays();
    ProcessorSetupScreen* page = open();
    connectLumetra();
    lumetra.dropConnection();
    settle(Millis(400));
    ASSERT_TRUE(shown("processor_reconnecting"));
    // While a reconnection is awaited the device sign gives it up. The target is cleared, but the
    // stale system remains as the background, so the content is still system and the search lies
    // over it.
    click(find("processor_setup_device"));
    settle(Millis(400));
    EXPECT_FALSE(connection->reconnectTarget());
    EXPECT_EQ(page->content(), ProcessorSetupScreen::Content::system);
    EXPECT_TRUE(shown("processor_setup_search_over_stale"));
    EXPECT_FALSE(shown("processor_reconnecting"));
    shoot("processor_setup_search_over_stale");
}

}  // namespace
}  // namespace quorvalen::testing
