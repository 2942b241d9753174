/*
 * Checks home's icon shortcuts, its privacy and language buttons, and the function that turns the
 * decks' state into home's reading. Shortcut tests push pages above home, make a pick through the
 * recording double and look at the routes that remain. Button tests click the real widgets and
 * read the recorded launcher, the toasts and the stored preferences. The last test needs no
 * application: it feeds snapshots straight to the function.
 */
#include <QLabel>
#include <QPushButton>

#include "home_fixture.h"
#include "screens/initial/home_language_menu.h"
#include "screens/initial/kivo_home_reading.h"
#include "services/ai_backend_settings_service.h"
#include "widgets/app_notification_overlay.h"

namespace quorvalen::testing {
namespace {

QStringList labelsOf(const QList<HomeShortcut>& list) {
    QStringList labels;
    for (const HomeShortcut& shortcut : list) labels << shortcut.label;
    return labels;
}

class HomeShortcutsTest : public HomeFixture {
protected:
    // Pushes plain pages above home; the refusing one keeps itself on a back action.
    void pushPages(int count, bool lastRefuses = false) {
        for (int i = 0; i < count; ++i) {
            // Pages are named from /page0 upwards, so the top one is /page followed by count - 1.
            Route* route = app->navigator().pushPage(new QLabel(QStringLiteral("page %1").arg(i)), QStringLiteral("/page%1").arg(i));
            if (lastRefuses && i == count - 1) route->setPopGuard([] { return false; });
        }
        settle();
    }
};

TEST_F(HomeShortcutsTest, TheListFollowsTheAccountAndTheOpenSession) {
    start();
    ASSERT_FALSE(shortcuts->published.isEmpty());
    EXPECT_TRUE(shortcuts->published.last().isEmpty()) << "signed out";
    EXPECT_TRUE(home()->shortcutsNow().isEmpty());

    signIn();
    EXPECT_EQ(labelsOf(shortcuts->published.last()), QStringList{"Align the sound"});
    EXPECT_EQ(shortcuts->published.last().first().kind, HomeShortcutKind::alignment);
    const qsizetype publications = shortcuts->published.size();

    // A session opened elsewhere shows on the next arrival.
    app->scope().preferences().setString(AiBackendSettingsService::kActiveSessionIdPreference, "s-1");
    // Storing the session publishes nothing by itself. Home has to be covered and reached again
    // before it reads the preference, and the count below shows exactly one new list for that.
    app->navigator().pushNamed("/settings");
    settle();
    back();
    EXPECT_EQ(labelsOf(shortcuts->published.last()), QStringList{"Continue the alignment"});
    EXPECT_EQ(shortcuts->published.size(), publications + 1);

    app->scope().account().signOut();
    settle();
    EXPECT_TRUE(shortcuts->published.last().isEmpty());
}

TEST_F(HomeShortcutsTest, APickClosesThePagesAboveHomeThenOpensItsRoute) {
    start();
    signIn();
    pushPages(3);
    shortcuts->pick(HomeShortcutKind::alignment);
    // The pick goes through pops and then a push, so it is given twice the usual rounds.
    settle(12);
    EXPECT_EQ(app->navigator().routeNames(), (QStringList{"/", "/ai-alignment"}));
    EXPECT_EQ(home()->pendingShortcut(), std::nullopt);
}

TEST_F(HomeShortcutsTest, ARefusingPageOrTooManyPagesOpenNothing) {
    start();
    signIn();
    pushPages(2, true);
    shortcuts->pick(HomeShortcutKind::kivo);
    settle(12);
    EXPECT_EQ(top(), "/page1") << "the refusing page stays and nothing is pushed";
    // Home, /page0 and /page1 are all still there: the refusal on top also protects the page under
    // it.
    EXPECT_EQ(app->navigator().routeNames().size(), 3);

    // A direct pop removes the page in spite of its guard, which leaves home alone for the second
    // half.
    app->navigator().pop();
    app->navigator().pop();
    settle();
    // Nine pages are one more than a pick will close: eight are popped, /page0 remains, and the
    // pick is dropped.
    pushPages(9);
    shortcuts->pick(HomeShortcutKind::kivo);
    settle(12);
    EXPECT_EQ(app->navigator().routeNames(), (QStringList{"/", "/page0"})) << "eight popped, nothing pushed";
}

TEST_F(HomeShortcutsTest, APickSignedOutWaitsTenSecondsForASignIn) {
    start();
    shortcuts->pick(HomeShortcutKind::kivo);
    settle();
    EXPECT_EQ(top(), "/");
    // With the 300 ms of the settle above, the sign-in comes 9.3 s after the pick, still inside
    // the ten seconds.
    app->scheduler().advance(Millis(9000));
    signIn();
    settle();
    EXPECT_EQ(top(), "/kivo-dj");

    back();
    app->scope().account().signOut();
    settle();
    shortcuts->pick(HomeShortcutKind::kivo);
    // This time the sign-in comes 10.1 s after the pick, just too late. Nothing settles in
    // between, so no other time is added.
    app->scheduler().advance(Millis(10'100));
    signIn();
    settle();
    EXPECT_EQ(top(), "/") << "forgotten after 10 s";
}

TEST_F(HomeShortcutsTest, APickWhilePagesLeaveWaitsForTheLastOne) {
    // The fixture's set-up switched animations off. They have to be on before the pages move, or
    // the pops would have no transitions to wait for.
    MotionSettings::setAnimationsEnabled(true);
    start();
    signIn();
    pushPages(3);
    // One more second lets the pages finish arriving, so that the pick meets only leaving ones.
    settle(20);
    shortcuts->pick(HomeShortcutKind::alignment);
    // Pops run their page transitions; the push follows the last one.
    for (int i = 0; i < 40 && top() != "/ai-alignment"; ++i) settle(2);
    EXPECT_EQ(app->navigator().routeNames(), (QStringList{"/", "/ai-alignment"}));
}

class HomeButtonsTest : public HomeFixture {
protected:
    QStringList toasts() const {
        QStringList messages;
        for (const NotificationToastData& toast : AppNotificationOverlay::instance().toasts())
            if (toast.visible) messages.append(toast.message);
        return messages;
    }
    // Opens the language menu and gives the one on show.
    HomeLanguageMenu* openLanguageMenu() {
        // Menus opened earlier may still be children of the window after they close, so the one
        // that is both open and visible is picked. Null means that none came up.
        click(home()->languageButton());
        for (auto* menu : app->window().findChildren<HomeLanguageMenu*>("initial_language_menu"))
            if (menu->isOpen() && menu->isVisible()) return menu;
        return nullptr;
    }
};

TEST_F(HomeButtonsTest, ThePrivacyButtonOpensThePageOrSaysItCouldNot) {
    start();
    signIn();
    click(home()->privacyButton());
    ASSERT_EQ(launcher->asked.size(), 1);
    EXPECT_EQ(launcher->asked[0], QUrl("https://quorvalen.example/privacidade"));
    EXPECT_EQ(launcher->modes[0], platform::LaunchMode::platformDefault);
    EXPECT_EQ(home()->privacyButton()->toolTip(), "Open the privacy policy");

    EXPECT_TRUE(toasts().isEmpty());
    // The launcher now answers false, and home turns that answer into the toast.
    launcher->opens = false;
    click(home()->privacyButton());
    EXPECT_EQ(toasts(), QStringList{"Could not open the privacy policy."});

    app->scope().locale().setLocale(AppLocale::brazilianPortuguese());
    settle();
    app->scheduler().advance(Millis(4000));
    click(home()->privacyButton());
    // Only the newest toast is read, so an earlier one still on show would not disturb the check.
    EXPECT_EQ(toasts().last(), QStringLiteral("Não foi possível abrir a política de privacidade."));
    EXPECT_EQ(home()->privacyButton()->toolTip(), QStringLiteral("Abrir a política de privacidade"));
}

TEST_F(HomeButtonsTest, NoConfiguredPageGivesTheToastWithoutAsking) {
    // The hook runs after the fixture has set its address, so clearing it here wins. The launcher
    // must not be asked at all with an empty address.
    start({}, [](AppHarnessOptions& options) { options.privacyPolicyUrl.clear(); });
    signIn();
    click(home()->privacyButton());
    EXPECT_TRUE(launcher->asked.isEmpty());
    EXPECT_EQ(toasts(), QStringList{"Could not open the privacy policy."});
}

TEST_F(HomeButtonsTest, TheLanguageMenuSetsTheLanguageOnlyWhenItChanges) {
    start();
    signIn();
    EXPECT_EQ(home()->languageButton()->toolTip(), "Language");
    HomeLanguageMenu* menu = openLanguageMenu();
    ASSERT_NE(menu, nullptr);
    auto* english = menu->findChild<QPushButton*>("initial_language_en");
    auto* portuguese = menu->findChild<QPushButton*>("initial_language_pt_BR");
    auto* spanish = menu->findChild<QPushButton*>("initial_language_es");
    ASSERT_TRUE(english && portuguese && spanish);
    EXPECT_EQ(portuguese->text(), "Portugues (Brasil)");
    EXPECT_EQ(spanish->text(), "Spanish");
    EXPECT_EQ(english->height(), HomeLanguageMenu::kItemHeight);
    // Both tops are measured in the window: the menu may start level with the button but not above
    // it.
    EXPECT_GE(menu->geometry().top(), home()->languageButton()->mapTo(&app->window(), QPoint(0, 0)).y());
    shoot("home_language_menu_1280x720");

    // English is already active, so choosing it must not write a preference.
    click(english);
    EXPECT_FALSE(app->storedPreferences().contains("app_locale")) << "the active language stores nothing";
    EXPECT_EQ(top(), "/");

    menu = openLanguageMenu();
    ASSERT_NE(menu, nullptr);
    click(menu->findChild<QPushButton*>("initial_language_pt_BR"));
    EXPECT_EQ(app->storedPreferences()["app_locale"], "pt_BR");
    EXPECT_EQ(home()->languageButton()->toolTip(), "Idioma");
    // The item texts follow the active language, so the menu is opened again after the change:
    // "Spanish" has become "Espanhol".
    menu = openLanguageMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->findChild<QPushButton*>("initial_language_pt_BR")->text(), QStringLiteral("Português (Brasil)"));
    EXPECT_EQ(menu->findChild<QPushButton*>("initial_language_es")->text(), "Espanhol");
    shoot("home_language_menu_pt_1280x720");
    menu->dismiss();
    settle();
}

// Decks given as state and on-air flag; frames at 48 kHz.
struct ReadingCase {
    const char* name;
    DeckState a;
    bool aOnAir;
    DeckState b;
    bool bOnAir;
    // Negative frames are the wait before the sound starts.
    std::int64_t positionA;
    std::int64_t positionB;
    // Left empty, the case runs without a heard position and the snapshot's position counts.
    std::optional<double> heardB;
    bool playing;
    std::optional<std::chrono::microseconds> time;
};

TEST(KivoHomeReadingTest, FollowsTheDeckThatMattersAndItsWait) {
    using std::chrono::microseconds;
    // The time is the wait turned into microseconds at 48 kHz: -9600 frames are 200,000, -4800 are
    // 100,000 and -24000 are 500,000. A heard position takes the place of the snapshot's, and once
    // past 0 it gives a time of 0. One frame is 20.83 microseconds, which rounds to 21 where
    // cutting off would give 20. Deck B decides when it alone is on air or alone plays; with both
    // playing and neither on air, deck A does.
    const std::vector<ReadingCase> cases{
        {"nothing plays", DeckState::stopped, true, DeckState::empty, false, 0, 0, {}, false, std::nullopt},
        {"only B on air", DeckState::playing, false, DeckState::playing, true, -9600, -4800, {}, true, microseconds(100'000)},
        {"neither on air: A", DeckState::playing, false, DeckState::playing, false, -9600, -4800, {}, true,
         microseconds(200'000)},
        {"heard position still to come", DeckState::stopped, false, DeckState::playing, true, 0, 1000, -24000.0, true,
         microseconds(500'000)},
        {"heard position past 0: lead-in", DeckState::stopped, false, DeckState::playing, true, 0, 1000, 12.0, true,
         microseconds(0)},
        {"half a microsecond rounds away", DeckState::playing, true, DeckState::empty, false, -1, 0, {}, true,
         microseconds(21)},
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        KivoSnapshot snapshot;
        snapshot.deckA.state = c.a;
        snapshot.deckA.onAir = c.aOnAir;
        snapshot.deckA.positionFrames = c.positionA;
        snapshot.deckB.state = c.b;
        snapshot.deckB.onAir = c.bOnAir;
        snapshot.deckB.positionFrames = c.positionB;
        HeardPositionLookup heard;
        // Deck A answers 0 here, so asking for the wrong deck would give no wait where the case
        // expects 500,000 microseconds.
        if (c.heardB) heard = [&c](DeckId deck) -> std::optional<double> {
                return deck == DeckId::b ? c.heardB : std::optional<double>(0.0);
            };
        const KivoHomeReading reading = kivoHomeReadingOf(snapshot, heard);
        EXPECT_EQ(reading.playing, c.playing);
        EXPECT_EQ(reading.time, c.time);
        EXPECT_FALSE(reading.recording);
    }
    KivoSnapshot recording;
    // A recording that is still stopping counts as recording.
    recording.setRecording.state = SetRecordingState::stopping;
    EXPECT_TRUE(kivoHomeReadingOf(recording).recording);
}

}  // namespace
}  // namespace quorvalen::testing
