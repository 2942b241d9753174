/*
 * Starts a whole application on a virtual scheduler, with small clip files and a fake player, and
 * gives the screen tests helpers to open the sound profile screen, press its buttons and read its
 * labels. SetUp() starts the application and shows its window; open() must then run before the
 * helpers that go through the screen pointer. Time moves only when the scheduler is advanced, and
 * settle() lets queued work and Qt events run in between.
 */
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QStackedWidget>
#include <QTest>

#include "navigation/navigator.h"
#include "navigation/route.h"
#include "providers/app_scope.h"
#include "screens/sound_profile/screen/sound_profile_screen.h"
#include "screens/sound_profile/state/sound_profile_screen_state.h"
#include "support/app_harness.h"
#include "support/fake_audio_plugins.h"
#include "widgets/app_notification_overlay.h"
#include "widgets/slide_in_effect.h"

namespace quorvalen {

// Every clip path of both genres, as small files; the fake player does not decode them.
inline QString writeClipBundle(const QTemporaryDir& dir) {
    QStringList paths;
    for (MusicalGenre genre : {MusicalGenre::electronic, MusicalGenre::jazz}) {
        // Each genre needs one neutral clip and four variants for each tonal axis, two strengths
        // in both directions.
        paths << MusicalGenreExtension::neutralAssetPath(genre);
        for (SoundAxisId axis : kTonalSoundAxes)
            for (PreferenceVariantKind kind : {PreferenceVariantKind::plusStrong, PreferenceVariantKind::minusStrong,
                                               PreferenceVariantKind::plusGentle, PreferenceVariantKind::minusGentle})
                paths << MusicalGenreExtension::assetPathForVariant(genre, axis, kind);
    }
    for (const QString& clip : paths) {
        const QString path = dir.filePath(clip);
        // QFile does not create folders, so the clip's folder has to exist before the file is
        // opened.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // The file holds its own relative path as text, which gives each clip distinct content.
        if (file.open(QIODevice::WriteOnly)) file.write(clip.toUtf8());
    }
    return dir.path();
}

inline testing::AppHarnessOptions optionsWithClips(const QTemporaryDir& clips) {
    testing::AppHarnessOptions options;
    options.assetRoots = {writeClipBundle(clips)};
    // No floating processor button: its glow frames would fill the virtual clock's queue.
    options.configureServices = [](AppServices& services) { services.makeProcessorButton = nullptr; };
    return options;
}

// A started application with the clips of both genres and a fake player; the screen opened by open().
class SoundProfileScreenTest : public ::testing::Test {
protected:
    // The fake player factory is put in before SetUp() calls start(), so the application comes up
    // with it.
    SoundProfileScreenTest() : app(optionsWithClips(clips)) { app.plugins().audioPlayer = players; }

    void SetUp() override {
        ASSERT_TRUE(app.start());
        app.window().resize(1280, 800);
        app.window().show();
        settle();
    }
    // The route's own screen, or one with a fixed clock.
    void open(bool byName = false) {
        if (byName)
            app.navigator().pushNamed("/sound-profile");
        else
            app.navigator().pushPage(new SoundProfileScreen(app.scope(), [] { return std::int64_t(1234567); }),
                                     "/sound-profile");
        settle();
        // Set anew by each open(), so the helpers follow the newest screen. After a pop the old
        // pointer must not be used until open() has run again.
        screen = qobject_cast<SoundProfileScreen*>(app.navigator().currentRoute()->content());
        ASSERT_NE(screen, nullptr);
        // The first view slides in over 220 ms.
        QWidget* first = screen->findChild<QStackedWidget*>("sound_profile_pages")->currentWidget();
        // Noted before time moves and combined below with the effect being gone after 300 ms, so
        // the flag is true only if the slide both began and ended.
        openedSliding = qobject_cast<SlideInEffect*>(first->graphicsEffect()) != nullptr;
        app.scheduler().advance(Millis(300));
        settle();
        openedSliding = openedSliding && first->graphicsEffect() == nullptr;
    }
    // Runs what is due now without moving the clock. It goes round several times because a
    // finished task may post Qt events and an event may queue further tasks; longer chains can ask
    // for more rounds.
    void settle(int rounds = 6) {
        for (int i = 0; i < rounds; ++i) {
            app.scheduler().runDue();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }
    SoundProfileScreenState& state() { return screen->state(); }
    const SoundProfileFlowState& flow() { return state().flowState(); }
    QAbstractButton* button(const char* key) { return screen->findChild<QAbstractButton*>(key); }
    // The key must name an existing QLabel, as the result is used without a check.
    QString text(const char* key) { return screen->findChild<QLabel*>(key)->text(); }
    void click(const char* key) {
        // A failed ASSERT here returns from click() alone; the calling test goes on with its next
        // line.
        QAbstractButton* target = button(key);
        ASSERT_NE(target, nullptr) << key;
        ASSERT_TRUE(target->isVisible()) << key;
        QTest::mouseClick(target, Qt::LeftButton);
        settle();
    }
    bool toasted(const QString& prefix) {
        for (const NotificationToastData& toast : AppNotificationOverlay::instance().toasts())
            if (toast.message.startsWith(prefix)) return true;
        return false;
    }
    // Plays both sides and answers with no difference until the test ends.
    int answerAllWithNoDifference() {
        int rounds = 0;
        // The step is read again after each vote, since the last vote moves the flow out of the
        // session. The limit of 20 ends the loop if the session does not finish.
        while (flow().step == SoundProfileViewStep::session && rounds < 20) {
            // The title counts from one: with one round answered it reads Comparison 2.
            EXPECT_EQ(text("sound_profile_comparison_title"), QStringLiteral("Comparison %1").arg(flow().session->answeredRounds + 1));
            click("sound_profile_play_A");
            click("sound_profile_play_B");
            click("sound_profile_vote_no_difference");
            ++rounds;
        }
        return rounds;
    }

    // Members are built in this order: app takes its options from the clip folder, so clips must
    // come first. They are destroyed in reverse, so the folder outlives the application that reads
    // from it.
    QTemporaryDir clips;
    std::shared_ptr<testing::FakePlayerFactory> players = std::make_shared<testing::FakePlayerFactory>();
    testing::AppHarness app;
    SoundProfileScreen* screen = nullptr;
    // The first view came in sliding and the effect ended.
    bool openedSliding = false;
};

}  // namespace quorvalen
