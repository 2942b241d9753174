/*
 * Drives the music library panel and the phone audio screen through clicks on named buttons,
 * against an engine double and faked platform channels. One rig writes four tracks into an index
 * file, opens a library on it and shows the panel in a window; the other shows the phone screen
 * alone and answers its channel calls. Loading, importing and menu changes finish in the event
 * loop, so an action is followed by `settle()` before its result is read. The last test joins both
 * screens and checks that an import adds the chosen tracks together or leaves the library as it
 * was.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desk_window.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/library/kivo_music_library_panel.h"
#include "screens/kivo_dj/library/library_widgets.h"
#include "screens/kivo_dj/library/music_library_screen.h"
#include "screens/kivo_dj/library/phone_audio_screen.h"
#include "screens/kivo_dj/library/usb_storage.h"
#include "screens/kivo_dj/services/atomic_json_file.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "sound_path_rig.h"
#include "support/fake_method_channels.h"
#include "support/screenshots.h"

namespace quorvalen::testing {
namespace {

// A missing button gives a text with its key in it, so a failed comparison names the button
// instead of crashing. A button that has no label gives an empty string.
QString labelOf(QWidget* root, const char* key) {
    auto* button = root->findChild<KivoPressable*>(QString::fromLatin1(key));
    if (!button) return QStringLiteral("<missing %1>").arg(QLatin1String(key));
    QLabel* text = libraryButtonText(button);
    return text ? text->text() : QString();
}

// The ASSERT leaves this helper and not the calling test, which carries on after a missing button
// with the failure already recorded.
void tap(QWidget* root, const char* key) {
    auto* button = root->findChild<KivoPressable*>(QString::fromLatin1(key));
    ASSERT_NE(button, nullptr) << key;
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

// A library with a few tracks written into its index, on the engine double.
struct LibraryScreenRig {
    QTemporaryDir dir;
    VirtualScheduler scheduler;
    FakeKivoEngine engine;
    KivoSnapshotStream stream;
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    // Computed from `dir` while the members are initialised, so `dir` has to stay declared above
    // it.
    QString folder = dir.filePath(QStringLiteral("kivo_dj/library"));
    // Held by pointer because it can be built only after the index file is written. It is given
    // the engine, the stream and the channels, and being declared below them it is destroyed
    // before them.
    std::unique_ptr<MusicLibrary> library;
    std::unique_ptr<QWidget> window;
    KivoPanelController panels;
    KivoMusicLibraryPanel* panel = nullptr;

    // Passing true for `phoneMusic` makes the phone's music available in a desktop test; left
    // empty, the button for it is disabled here.
    explicit LibraryScreenRig(int width, KivoStageForm form = KivoStageForm::tabletWide,
                              std::optional<bool> phoneMusic = std::nullopt) {
        // Comes before any widget is made, so that texts are English whatever language an earlier
        // test left active.
        syncActiveLocale(AppLocale::english());
        struct Seed {
            const char* file;
            const char* title;
            const char* artist;
            double bpm;
            const char* key;
            int seconds;
            const char* folder;
        };
        // Picked so that sorting by name, tempo and key gives three different orders, none of them
        // the order written here; a sort that did nothing would show. Two tracks share each
        // folder, one has no artist, and two titles carry accents for the search.
        const Seed seeds[] = {{"cancao.mp3", "Canção da Noite", "Luna Ribeiro", 124.0, "8A", 312, "/home/dj/Music/Latin"},
                              {"uber.mp3", "Über Alles Bass", "DJ Kraft", 128.5, "5A", 274, "/media/usb/House"},
                              {"alpha.mp3", "Alpha Waves", "", 100.0, "11B", 245, "/media/usb/House"},
                              {"sunset.mp3", "Sunset Drive", "Coastline", 118.25, "2B", 401, "/home/dj/Music/Latin"}};
        nlohmann::json list = nlohmann::json::array();
        int day = 1;
        for (const Seed& seed : seeds) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(seed.file));
            // Must come before the file is opened, since QFile does not create folders. Repeating
            // it for each track is harmless, as an existing path counts as success.
            QDir().mkpath(folder);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            // The content is not real audio. The file is there so that the index points at
            // something on disk and the delete test has a file to lose; it is closed when `file`
            // goes out of scope.
            file.write("audio");
            // Seconds become milliseconds here, so 312 is stored as 312000 and comes back in the
            // list as 5:12. The day goes up by one per track, which gives sorting by recent a
            // definite order.
            list.push_back({{"path", path.toStdString()}, {"title", seed.title}, {"artist", seed.artist},
                            {"bpm", seed.bpm}, {"key", seed.key}, {"lengthMs", seed.seconds * 1000}, {"sourceFolder", seed.folder},
                            {"addedAt", QDateTime(QDate(2026, 12, day++), QTime(20, 0), Qt::UTC).toString(Qt::ISODateWithMs).toStdString()}});
        }
        AtomicJsonFile index(QDir(folder).filePath(QStringLiteral("tracks.json")));
        detach(index.writeJson(nlohmann::json::object_t{{"tracks", list}}), "test");
        // Lets the detached write finish. The library reads this file when it opens, so opening
        // earlier could find no tracks.
        settle();
        library = std::make_unique<MusicLibrary>(
            MusicLibrary::Inputs{&engine, &stream, folder, folder + QStringLiteral("/usb_trees.json"), nullptr, nullptr, channels});
        detach(library->open(), "test");
        // Opening is detached as well; the panel is built after it has settled, on a library that
        // already holds the four tracks.
        settle();
        window = deskWindow(width, 640);
        panel = new KivoMusicLibraryPanel(*library, DeckId::b, form, scheduler, channels, phoneMusic);
        auto* host = new KivoPanelHost(panels, form, new QWidget, nullptr, {}, {}, 0, window.get());
        // The host fills the window, so the width passed to the rig is also the width by which the
        // screen chooses its compact form.
        host->setGeometry(window->rect());
        window->show();
        panels.showLarge(panel);
        settle();
    }
    // Closes the panel and drops the window while the library, engine and channels still exist,
    // since members are destroyed after this body. The last settle lets pending work finish before
    // they go.
    ~LibraryScreenRig() {
        panels.close();
        window.reset();
        settle();
    }
    MusicLibraryScreen* screen() const { return panel->libraryScreen(); }
    // Reads the first column of the top-level rows in the order shown. In the folders view these
    // are folder names and not track titles.
    QStringList titles() const {
        QStringList out;
        auto* tree = screen()->findChild<QTreeWidget*>(QStringLiteral("kivoLibraryTracks"));
        for (int i = 0; i < tree->topLevelItemCount(); ++i) out.append(tree->topLevelItem(i)->text(0));
        return out;
    }
};

// The names are asked for with no widget, so they follow the active locale that the loop sets. BPM
// stays the same in the three languages.
TEST(MusicLibraryScreenTest, SortAndSourceNamesInTheThreeLanguages) {
    struct Case {
        AppLocale locale;
        const char* key;
        const char* all;
        const char* usb;
        const char* history;
    };
    const Case cases[] = {{AppLocale::english(), "Key", "All", "USB drive", "History"},
                          {AppLocale::spanish(), "Tonalidad", "Todas", "Memoria USB", "Historial"},
                          {AppLocale::brazilianPortuguese(), "Tom", "Todas", "Pendrive", "Histórico"}};
    for (const Case& c : cases) {
        syncActiveLocale(c.locale);
        EXPECT_EQ(musicLibrarySortName(nullptr, MusicLibrarySort::key), QString::fromUtf8(c.key));
        EXPECT_EQ(musicLibrarySortName(nullptr, MusicLibrarySort::bpm), QStringLiteral("BPM"));
        EXPECT_EQ(musicLibrarySourceName(nullptr, MusicLibrarySource::all), QString::fromUtf8(c.all));
        EXPECT_EQ(musicLibrarySourceName(nullptr, MusicLibrarySource::usbDrive), QString::fromUtf8(c.usb));
        EXPECT_EQ(musicLibrarySourceName(nullptr, MusicLibrarySource::history), QString::fromUtf8(c.history));
    }
    // The active locale is shared by the whole process, so it is put back for the tests that run
    // afterwards.
    syncActiveLocale(AppLocale::english());
}

// Pins the boundary from both sides: 908 px is still wide and 907 is compact. The phone form is
// compact even at 1280 px, so form and width both count.
TEST(MusicLibraryScreenTest, CompactBelow908AndOnThePhoneForm) {
    struct Case {
        int width;
        KivoStageForm form;
        bool compact;
        const char* screenshot;
    };
    const Case cases[] = {{1280, KivoStageForm::tabletWide, false, "kivo_library_wide_1280"},
                          {908, KivoStageForm::tabletWide, false, nullptr},
                          {907, KivoStageForm::tabletWide, true, "kivo_library_compact_907"},
                          {1280, KivoStageForm::phone, true, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        LibraryScreenRig rig(c.width, c.form);
        // Checks that the screen really got the width under test; with a few pixels lost to a
        // margin, the 908 case would be testing another width.
        EXPECT_EQ(rig.screen()->width(), c.width);
        EXPECT_EQ(rig.screen()->compact(), c.compact);
        // Without a sort being chosen the tracks stand by name, in the compact form as in the wide
        // one.
        EXPECT_EQ(rig.titles(), (QStringList{"Alpha Waves", "Canção da Noite", "Sunset Drive", "Über Alles Bass"}));
        if (c.screenshot) {
            EXPECT_TRUE(saveScreenshot(*rig.window, QString::fromLatin1(c.screenshot)));
        }
    }
}

// Goes through the import menu, the sort menu and the search in one session, so it also shows that
// closing one of them leaves the next usable.
TEST(MusicLibraryScreenTest, MenusSortAndSearch) {
    LibraryScreenRig rig(1280);
    tap(rig.screen(), "kivoLibraryImport");
    auto* phone = rig.screen()->findChild<KivoPressable*>(QStringLiteral("kivoLibraryPhoneMusic"));
    ASSERT_NE(phone, nullptr);
    EXPECT_TRUE(phone->isVisible());
    // The entry stays visible but disabled, and the click a few lines down must not open the phone
    // screen.
    EXPECT_FALSE(phone->isEnabled()) << "no phone music on the desktop";
    EXPECT_EQ(labelOf(rig.screen(), "kivoLibraryImportDevice"), QStringLiteral("Files"));
    EXPECT_EQ(labelOf(rig.screen(), "kivoLibraryImportUsb"), QStringLiteral("USB drive"));
    QTest::mouseClick(phone, Qt::LeftButton);
    settle();
    EXPECT_FALSE(rig.panel->phoneScreenOpen());
    EXPECT_TRUE(saveScreenshot(*rig.window, QStringLiteral("kivo_library_import_menu")));
    // A second tap on the same button closes the menu again.
    tap(rig.screen(), "kivoLibraryImport");

    tap(rig.screen(), "kivoLibrarySortButton");
    for (const auto& [key, text] : {std::pair{"kivoLibrarySort-bpm", "BPM"}, {"kivoLibrarySort-key", "Key"},
                                    {"kivoLibrarySort-name", "Name"}, {"kivoLibrarySort-recent", "Recent"}})
        EXPECT_EQ(labelOf(rig.screen(), key), QString::fromLatin1(text));
    EXPECT_TRUE(saveScreenshot(*rig.window, QStringLiteral("kivo_library_sort_menu")));
    tap(rig.screen(), "kivoLibrarySort-bpm");
    EXPECT_EQ(rig.titles(), (QStringList{"Alpha Waves", "Sunset Drive", "Canção da Noite", "Über Alles Bass"}));
    // The sort button takes the name of the chosen order, and its arrow marks it as ascending.
    EXPECT_EQ(labelOf(rig.screen(), "kivoLibrarySortButton"), QStringLiteral("BPM ↑"));
    auto* tree = rig.screen()->findChild<QTreeWidget*>(QStringLiteral("kivoLibraryTracks"));
    EXPECT_EQ(tree->topLevelItem(3)->text(2), QStringLiteral("128.5"));

    tap(rig.screen(), "kivoLibrarySearchToggle");
    auto* search = rig.screen()->findChild<QLineEdit*>(QStringLiteral("kivoLibrarySearch"));
    ASSERT_TRUE(search->isVisible());
    // Capitals, missing accents and spaces around the word must not matter: this has to find
    // "Canção da Noite" and nothing else.
    QTest::keyClicks(search, QStringLiteral(" CANCAO "));
    settle();
    EXPECT_EQ(rig.titles(), QStringList{"Canção da Noite"});
    EXPECT_TRUE(saveScreenshot(*rig.window, QStringLiteral("kivo_library_search")));
    tap(rig.screen(), "kivoLibrarySearchToggle");
    EXPECT_EQ(rig.titles().size(), 4) << "closing the search clears it";

    tap(rig.screen(), "kivoLibraryClose");
    EXPECT_EQ(rig.panels.panel(), nullptr);
}

// Reads one column from top to bottom. For tracks the tests use 2 for tempo, 3 for key and 4 for
// length; for folders, column 1 holds the number of tracks.
QStringList columnOf(const LibraryScreenRig& rig, int column) {
    QStringList out;
    auto* tree = rig.screen()->findChild<QTreeWidget*>(QStringLiteral("kivoLibraryTracks"));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) out.append(tree->topLevelItem(i)->text(column));
    return out;
}

// Item views take mouse events on their viewport, and visualItemRect is in viewport coordinates,
// so both must go together. The plain click comes first, as it would from a real hand, and selects
// the row.
void doubleClickRow(const LibraryScreenRig& rig, int row) {
    auto* tree = rig.screen()->findChild<QTreeWidget*>(QStringLiteral("kivoLibraryTracks"));
    const QPoint at = tree->visualItemRect(tree->topLevelItem(row)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    settle();
}

// Sorts, then opens a folder and leaves it again, checking that the chosen order carries over into
// the folder's tracks.
TEST(MusicLibraryScreenTest, TempoKeyAndLengthSortAndFoldersOpenTheirTracks) {
    LibraryScreenRig rig(1280);
    tap(rig.screen(), "kivoLibrarySortButton");
    tap(rig.screen(), "kivoLibrarySort-bpm");
    EXPECT_EQ(rig.titles(), (QStringList{"Alpha Waves", "Sunset Drive", "Canção da Noite", "Über Alles Bass"}));
    // Tempos show at most one decimal and drop a zero one: 100.0 reads "100". The value 118.25 is
    // an exact tie that goes up to 118.3; rounding half to even would show 118.2.
    EXPECT_EQ(columnOf(rig, 2), (QStringList{"100", "118.3", "124", "128.5"}));
    // Seconds are padded to two digits: 245 s is 4 minutes and 5 seconds, shown as 4:05.
    EXPECT_EQ(columnOf(rig, 4), (QStringList{"4:05", "6:41", "5:12", "4:34"}));
    EXPECT_TRUE(saveScreenshot(*rig.window, QStringLiteral("kivo_library_sorted_by_bpm")));
    // Round the key wheel: 2B, 5A, 8A, 11B.
    tap(rig.screen(), "kivoLibrarySortButton");
    tap(rig.screen(), "kivoLibrarySort-key");
    // The number in the key is compared as a number. Sorted as text, 11B would come first.
    EXPECT_EQ(columnOf(rig, 3), (QStringList{"2B", "5A", "8A", "11B"}));
    EXPECT_TRUE(saveScreenshot(*rig.window, QStringLiteral("kivo_library_sorted_by_key")));

    tap(rig.screen(), "kivoLibrarySource-folders");
    // A folder shows under the last part of its path. Latin stands before House, so the rows are
    // not in the order of the names shown.
    EXPECT_EQ(rig.titles(), (QStringList{"Latin", "House"}));
    EXPECT_EQ(columnOf(rig, 1), (QStringList{"2 tracks", "2 tracks"}));
    EXPECT_TRUE(saveScreenshot(*rig.window, QStringLiteral("kivo_library_folders")));
    doubleClickRow(rig, 1);
    EXPECT_EQ(rig.titles(), (QStringList{"Über Alles Bass", "Alpha Waves"})) << "the folder's tracks, by key";
    // The pointer is kept so that the same button can be checked again after going back, when it
    // must be hidden.
    auto* back = rig.screen()->findChild<KivoPressable*>(QStringLiteral("kivoLibraryGroupBack"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisible());
    tap(rig.screen(), "kivoLibraryGroupBack");
    EXPECT_EQ(rig.titles(), (QStringList{"Latin", "House"}));
    EXPECT_FALSE(back->isVisible());

    tap(rig.screen(), "kivoLibrarySource-playlists");
    // A source with nothing in it shows a message in place of rows.
    auto* empty = rig.screen()->findChild<QLabel*>(QStringLiteral("kivoLibraryEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(empty->text().startsWith(QStringLiteral("No playlists yet"))) << empty->text().toStdString();
}

// On the phone form the field also has to take the focus. That is checked separately because
// keyClicks sends its keys straight to the widget and would succeed without it.
TEST(MusicLibraryScreenTest, CompactSearchTakesTheHeader) {
    LibraryScreenRig rig(700, KivoStageForm::phone);
    tap(rig.screen(), "kivoLibrarySearchToggle");
    auto* search = rig.screen()->findChild<QLineEdit*>(QStringLiteral("kivoLibrarySearch"));
    EXPECT_TRUE(search->isVisible());
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClicks(search, QStringLiteral("UBER"));
    settle();
    EXPECT_EQ(rig.titles(), QStringList{"Über Alles Bass"});
    EXPECT_TRUE(saveScreenshot(*rig.window, QStringLiteral("kivo_library_search_compact")));
}

// Runs one track through queueing and deletion, then tries to load another on a desk that has no
// way to do so.
TEST(MusicLibraryScreenTest, DeleteTakesTwoTapsAndQueueIsASource) {
    LibraryScreenRig rig(1280);
    auto* tree = rig.screen()->findChild<QTreeWidget*>(QStringLiteral("kivoLibraryTracks"));
    // Enqueue and delete act on the current row, which is set directly here. Row 0 is "Alpha
    // Waves", as the list stands by name.
    tree->setCurrentItem(tree->topLevelItem(0));
    settle();
    tap(rig.screen(), "kivoLibraryEnqueue");
    tap(rig.screen(), "kivoLibrarySource-queue");
    EXPECT_EQ(rig.titles(), QStringList{"Alpha Waves"});
    tap(rig.screen(), "kivoLibrarySource-all");
    // The source has changed twice since the last selection, so the row is chosen again before it
    // is deleted.
    tree->setCurrentItem(tree->topLevelItem(0));
    settle();
    tap(rig.screen(), "kivoLibraryDelete");
    // The first tap only changes the label and asks for a second one; the four tracks must still
    // be there.
    EXPECT_EQ(labelOf(rig.screen(), "kivoLibraryDelete"), QStringLiteral("Tap again to delete"));
    EXPECT_EQ(rig.titles().size(), 4);
    tap(rig.screen(), "kivoLibraryDelete");
    EXPECT_EQ(rig.titles().size(), 3);
    // Deleting removes the audio file from the library's folder as well as the row from the list.
    EXPECT_FALSE(QFile::exists(QDir(rig.folder).filePath(QStringLiteral("alpha.mp3"))));
    tree->setCurrentItem(tree->topLevelItem(0));
    settle();
    const QPoint row = tree->visualItemRect(tree->topLevelItem(0)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, row);
    settle();
    // ASSERT because the next lines index into the rows. The double click leaves the row selected
    // and with a load entry, while the status line says that the load cannot be done.
    ASSERT_EQ(rig.panel->reading().value().rows.size(), 3);
    EXPECT_TRUE(rig.panel->reading().value().rows[0].selected);
    EXPECT_TRUE(rig.panel->reading().value().rows[0].load.has_value());
    EXPECT_EQ(rig.screen()->findChild<QLabel*>(QStringLiteral("kivoLibraryStatus"))->text(),
              QStringLiteral("This desk cannot load tracks onto the deck"));
}

// Shows the phone audio screen alone, with the platform's answers taken from the fields below.
// They are read at the moment of a call, so a test can change them between two taps.
struct PhoneRig {
    VirtualScheduler scheduler;
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    bool permission = true;
    // Left empty, the listing is answered with a null value, which the screen has to treat as a
    // failure and not as a phone without music.
    std::optional<QVariant> list;
    bool settingsOpen = true;
    QList<QList<PhoneAudioTrack>> imported;
    // Counts how often the screen asked to be left.
    int backs = 0;
    // Built from `channels`, so it has to be declared after it.
    PhoneAudio phone{channels};
    std::unique_ptr<QWidget> window;
    PhoneAudioScreen* screen = nullptr;

    PhoneRig() {
        syncActiveLocale(AppLocale::english());
        // The handler keeps `this`, so the rig must stay where it was constructed.
        channels->setHandler(QString::fromLatin1(kKivoStorageChannel),
                             [this](const QString& method, const QVariant&) -> std::optional<platform::MethodReply> {
                                 if (method == QLatin1String("requestPhoneAudioPermission"))
                                     return FakeMethodChannels::success(permission);
                                 if (method == QLatin1String("openLibrarySettings"))
                                     return FakeMethodChannels::success(settingsOpen);
                                 if (method == QLatin1String("listPhoneAudio"))
                                     return FakeMethodChannels::success(list.value_or(QVariant()));
                                 return std::nullopt;
                             });
    }
    // Kept apart from the constructor so that a test can set permission and list first; the screen
    // asks for them while `show()` settles.
    void show() {
        window = deskWindow(720, 520);
        auto* layout = new QVBoxLayout(window.get());
        screen = new PhoneAudioScreen(phone, scheduler, [this] { ++backs; },
                                      [this](QList<PhoneAudioTrack> tracks) -> QCoro::Task<void> {
                                          // Records the chosen tracks and finishes at once, so to
                                          // the screen this is an import that succeeds without
                                          // copying anything.
                                          imported.append(tracks);
                                          co_return;
                                      });
        layout->addWidget(screen);
        window->show();
        settle();
    }
    QString message() const { return screen->findChild<QLabel*>(QStringLiteral("kivoLibraryPhoneMessage"))->text(); }
    // False for a button that does not exist as well as for a hidden one. isVisible also needs the
    // window to be shown, so this is of use only after `show()`.
    bool shown(const char* key) const {
        auto* w = screen->findChild<KivoPressable*>(QString::fromLatin1(key));
        return w && w->isVisible();
    }
};

// The second track has no artist, to bring out the placeholder text. The lengths cover the
// formatting: 61000 ms is 1:01 and 1205000 ms is 20:05.
QVariantList threePhoneTracks() {
    return {QVariantMap{{"uri", "c://1"}, {"name", "one.mp3"}, {"title", "Morning Run"}, {"artist", "Ana"}, {"durationMs", 187000}},
            QVariantMap{{"uri", "c://2"}, {"name", "two.mp3"}, {"title", "Voice Memo"}, {"durationMs", 61000}},
            QVariantMap{{"uri", "c://3"}, {"name", "three.mp3"}, {"title", "Night Bus"}, {"artist", "Leo"}, {"durationMs", 1205000}}};
}

// Checks the rows, the counter on the import button and the order in which the chosen tracks are
// handed over.
TEST(PhoneAudioScreenTest, ListsAndImportsTheChosenTracks) {
    PhoneRig rig;
    rig.list = threePhoneTracks();
    rig.show();
    ASSERT_FALSE(rig.screen->loading());
    auto* list = rig.screen->findChild<QListWidget*>(QStringLiteral("kivoLibraryPhoneList"));
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Voice Memo\nUnknown artist  ·  1:01"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Night Bus\nLeo  ·  20:05"));
    auto* import = rig.screen->findChild<KivoPressable*>(QStringLiteral("kivoLibraryPhoneImport"));
    EXPECT_EQ(labelOf(rig.screen, "kivoLibraryPhoneImport"), QStringLiteral("Import (0)"));
    EXPECT_FALSE(import->isEnabled());
    // A click toggles a row, so row 1, clicked twice, ends up not chosen and the count is 2. Row 2
    // is clicked before row 0 so that the order of clicks differs from the order of the list.
    for (const int row : {2, 0, 1, 1}) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    settle();
    EXPECT_EQ(labelOf(rig.screen, "kivoLibraryPhoneImport"), QStringLiteral("Import (2)"));
    EXPECT_TRUE(import->isEnabled());
    EXPECT_TRUE(saveScreenshot(*rig.window, QStringLiteral("kivo_phone_audio_listing")));
    QTest::mouseClick(import, Qt::LeftButton);
    settle();
    ASSERT_EQ(rig.imported.size(), 1);
    ASSERT_EQ(rig.imported[0].size(), 2);
    EXPECT_EQ(rig.imported[0][0].title, QStringLiteral("Morning Run")) << "in list order";
    // After a finished import the screen goes back by itself, exactly once.
    EXPECT_EQ(rig.backs, 1);
}

// A refused permission and a missing list give different messages, and only the refusal offers the
// way to Settings. Retry is there in both cases, while the import button is not.
TEST(PhoneAudioScreenTest, RefusalsAndFailuresOfferTheirWayBack) {
    struct Case {
        const char* name;
        bool permission;
        std::optional<QVariant> list;
        const char* message;
        bool settings;
        const char* screenshot;
    };
    const Case cases[] = {
        {"denied", false, std::nullopt,
         "Access to audio on this phone was not allowed. Allow access in Settings to list and import your music.", true,
         "kivo_phone_audio_denied"},
        {"no list", true, std::nullopt, "Could not access audio on this phone. Try again.", false, "kivo_phone_audio_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneRig rig;
        rig.permission = c.permission;
        rig.list = c.list;
        rig.show();
        EXPECT_EQ(rig.message(), QString::fromLatin1(c.message));
        EXPECT_EQ(rig.shown("kivoLibraryPhoneSettings"), c.settings);
        EXPECT_TRUE(rig.shown("kivoLibraryPhoneRetry"));
        EXPECT_FALSE(rig.shown("kivoLibraryPhoneImport"));
        EXPECT_TRUE(saveScreenshot(*rig.window, QString::fromLatin1(c.screenshot)));
        // The platform now gives the right answers, so a single retry must clear the earlier state
        // and fill the list.
        rig.permission = true;
        rig.list = threePhoneTracks();
        tap(rig.screen, "kivoLibraryPhoneRetry");
        EXPECT_FALSE(rig.screen->permissionDenied() || rig.screen->failed() || rig.screen->settingsFailed());
        EXPECT_EQ(rig.screen->tracks().size(), 3);
    }
    // A Settings page that fails to open is a case of its own: its message replaces the one about
    // the refused permission.
    PhoneRig settings;
    settings.permission = false;
    settings.settingsOpen = false;
    settings.show();
    tap(settings.screen, "kivoLibraryPhoneSettings");
    EXPECT_EQ(settings.message(), QStringLiteral("Could not open Settings. Try again."));
}

// Runs the same import twice, first with three good copies and then with the third one failing, to
// show that the outcome is the whole selection or nothing.
TEST(KivoMusicLibraryPanelTest, PhoneImportCopiesIntoTheLibraryOrKeepsNothing) {
    for (const bool thirdFails : {false, true}) {
        SCOPED_TRACE(thirdFails);
        LibraryScreenRig rig(1280, KivoStageForm::tabletWide, true);
        // Receives the copies the platform makes on request, before the library takes the tracks
        // over. It is separate from the library's folder, so leftovers can be told from imported
        // files.
        QTemporaryDir copies;
        int copied = 0;
        // The phone screen asks for its data when it opens, so the handler has to be in place
        // before the taps below.
        rig.channels->setHandler(
            QString::fromLatin1(kKivoStorageChannel),
            [&](const QString& method, const QVariant& arguments) -> std::optional<platform::MethodReply> {
                if (method == QLatin1String("requestPhoneAudioPermission")) return FakeMethodChannels::success(true);
                if (method == QLatin1String("listPhoneAudio")) return FakeMethodChannels::success(threePhoneTracks());
                if (method == QLatin1String("copyImportDocument")) {
                    // The counter stands first in the condition so that it goes up on each copy in
                    // both runs. Failing at the third means two files are already on disk and have
                    // to be removed again.
                    if (++copied == 3 && thirdFails) return FakeMethodChannels::error(QStringLiteral("io"));
                    const QString path = copies.filePath(arguments.toMap().value("name").toString());
                    QFile file(path);
                    file.open(QIODevice::WriteOnly);
                    file.write("phone audio");
                    // The size given is the real length of the text written above, 11 bytes.
                    return FakeMethodChannels::success(QVariantMap{{"path", path}, {"sizeBytes", 11}});
                }
                return std::nullopt;
            });
        tap(rig.screen(), "kivoLibraryImport");
        tap(rig.screen(), "kivoLibraryPhoneMusic");
        // Stops the test if the phone screen did not open, since the pointer fetched next would
        // then have nothing to refer to.
        ASSERT_TRUE(rig.panel->phoneScreenOpen());
        PhoneAudioScreen* phone = rig.panel->phoneScreen();
        auto* list = phone->findChild<QListWidget*>(QStringLiteral("kivoLibraryPhoneList"));
        ASSERT_EQ(list->count(), 3);
        for (int i = 0; i < 3; ++i) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
        settle();
        tap(phone, "kivoLibraryPhoneImport");
        // After the failure the screen stays open in its failed state, both finished copies are
        // gone and the library still holds its four tracks.
        if (thirdFails) {
            ASSERT_TRUE(rig.panel->phoneScreenOpen());
            EXPECT_TRUE(phone->failed());
            EXPECT_FALSE(QFile::exists(copies.filePath(QStringLiteral("one.mp3"))));
            EXPECT_FALSE(QFile::exists(copies.filePath(QStringLiteral("two.mp3"))));
            EXPECT_EQ(rig.library->allTracks().size(), 4);
        } else {
            // The phone screen has closed, so `phone` is not used in this branch. Four tracks plus
            // the three imported make seven, and the files now lie in the library's own folder.
            EXPECT_FALSE(rig.panel->phoneScreenOpen());
            EXPECT_EQ(rig.library->allTracks().size(), 7);
            EXPECT_TRUE(QFile::exists(QDir(rig.folder).filePath(QStringLiteral("three.mp3"))));
        }
    }
}

}  // namespace
}  // namespace quorvalen::testing
