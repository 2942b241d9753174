/*
 * Starts the whole app on a damaged preference file, once for each language, and follows the
 * notice from the kept copy to the toast. Time moves only when the test advances the app's
 * scheduler, so it can look under the splash, after it and after the toasts have run out. The
 * notices and the toast overlay are shared by all rounds and have to be emptied between them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "app_startup.h"
#include "core/storage/set_aside.h"
#include "support/app_harness.h"
#include "support/damaged_files.h"
#include "support/log_capture.h"
#include "support/screenshots.h"
#include "widgets/app_notification_overlay.h"

namespace quorvalen::testing {
namespace {

QStringList toastTexts() {
    QStringList texts;
    for (const NotificationToastData& toast : AppNotificationOverlay::instance().toasts()) texts << toast.message;
    return texts;
}

// Garbage in the preference file: the application starts, keeps the file aside and says so in the
// user's language; a file set aside later is told as well.
TEST(DamagedFilesAtStart, TheApplicationStartsKeepsTheFileAndSaysSo) {
    struct Case {
        AppLocale locale;
        const char* told;
        const char* later;
    };
    const Case cases[] = {
        {AppLocale::english(),
         "Saved data could not be read: “shared_preferences.json”. The damaged copy is kept aside.",
         "Saved data could not be read: “tracks.json”. The damaged copy is kept aside."},
        {AppLocale::spanish(),
         "No se pudieron leer datos guardados: «shared_preferences.json». La copia dañada se conserva aparte.",
         "No se pudieron leer datos guardados: «tracks.json». La copia dañada se conserva aparte."},
        {AppLocale::brazilianPortuguese(),
         "Não foi possível ler dados salvos: “shared_preferences.json”. A cópia danificada foi guardada à parte.",
         "Não foi possível ler dados salvos: “tracks.json”. A cópia danificada foi guardada à parte."},
    };
    // The length is passed because the first byte is zero, at which a plain C string would end.
    // The text breaks off after "pt", yet the messages below follow the system locale, not this
    // remnant.
    const QByteArray garbage("\x00\x13{\"app_locale\": \"pt", 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.toString().toStdString());
        // Drops notices left by earlier tests, which would add toasts of their own.
        SetAsideNotices::instance().take();
        AppHarnessOptions options;
        options.preferenceFileBytes = garbage;
        options.systemLocale = c.locale;
        AppHarness app(options);
        // Created before start(), so that the line logged while the file is read is caught.
        LogCapture logs;
        ASSERT_TRUE(app.start());
        EXPECT_TRUE(toastTexts().isEmpty()) << "nothing is told under the splash";
        app.scheduler().advance(kMinimumSplashDuration + Millis(400));
        ASSERT_TRUE(app.firstFrameReleased());
        const QString path = QDir(app.directories().support).filePath("shared_preferences.json");
        EXPECT_EQ(keptBytesOf(path + ".unreadable"), garbage);
        EXPECT_EQ(logs.startingWith("preference_store: damaged file " + path).size(), 1);
        EXPECT_EQ(toastTexts(), QStringList{QString::fromUtf8(c.told)});
        app.window().show();
        saveScreenshot(app.window(), "damaged_files_start_" + c.locale.languageCode);

        SetAsideNotices::instance().add("tracks.json");
        QCoreApplication::processEvents();
        app.scheduler().advance(Millis(400));
        // Asks for contains, not equality, as the first toast may still be up.
        EXPECT_TRUE(toastTexts().contains(QString::fromUtf8(c.later)));
        // Every toast runs out before the next start.
        app.scheduler().advance(Millis(10'000));
        // A leftover toast would break the next round's check under the splash.
        EXPECT_TRUE(AppNotificationOverlay::instance().toasts().isEmpty());
    }
}

}  // namespace
}  // namespace quorvalen::testing
