/*
 * Runs the popup announcements controller inside a started app and checks when a popup opens, for
 * which audience, and what its picture and link do. Two clocks drive it: the harness scheduler
 * carries the wait after an activation, while the fixture's now gives the calendar day. A test
 * sets up the ads, the user and the route, activates the app, then reads the recorded ids or looks
 * up the dialog's widgets by object name. The controller fetches its parts through a replaceable
 * function, so a test can exchange the recording presenter for the real dialog before it
 * activates.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "announcements/announcement_frequency_store.h"
#include "announcements/announcement_popup_dialog.h"
#include "announcements/popup_announcements_controller.h"
#include "app/announcements/document_peer.h"
#include "cloud_core/cloud_app.h"
#include "cloud_documents/rest_cloud_documents.h"
#include "navigation/navigator.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "support/app_harness.h"
#include "support/local_http_server.h"
#include "support/screenshots.h"
#include "widgets/modal_dialog.h"

namespace quorvalen {
namespace {

// The fetch counter tells an activation that was stopped before reading from one that read and
// then chose nothing.
class ListRepository : public AnnouncementRepository {
public:
    QList<AnnouncementAd> ads;
    int fetches = 0;
    QCoro::Task<QList<AnnouncementAd>> fetchPopupAds(int) override {
        ++fetches;
        co_return QList<AnnouncementAd>(ads);  // a copy: co_return of a member moves it
    }
};

// Leaves picture, link and dates unset, so an ad differs from another by priority and dedupe key
// until a test adds more.
AnnouncementAd ad(const QString& id, qint64 priority, std::optional<QString> dedupe = std::nullopt) {
    AnnouncementAd value;
    value.id = id;
    value.title = "News " + id;
    value.description = "What is new in " + id + ".";
    value.active = true;
    value.priority = priority;
    value.dedupeKey = dedupe;
    return value;
}

class AnnouncementsControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test works on an app that did
        // not start.
        ASSERT_TRUE(app.start());
        app.window().resize(900, 700);
        // The lower number goes first: with both ads free to show, "a" (0) wins over "b" (1).
        repository->ads = {ad("a", 0, QString("spring")), ad("b", 1)};
    }
    void TearDown() override {
        // Disposing comes first so that a wait still pending cannot open a popup while the clock
        // runs 20 seconds on to let the remaining timers expire.
        controller.dispose();
        app.scheduler().advance(Millis(20'000));
    }
    PopupAnnouncementsController::Parts recordingParts() {
        PopupAnnouncementsController::Parts parts;
        parts.scheduler = &app.scheduler();
        parts.preferences = &app.scope().preferences();
        parts.repository = repository;
        // The task starts at the call and never suspends, so the captured pointer is read while
        // the closure surely exists. A co_await placed before that read would make the closure's
        // lifetime matter.
        parts.presenter = [this](AnnouncementAd shownAd, AnnouncementLinkAction) -> QCoro::Task<bool> {
            shown << shownAd.id;
            co_return false;
        };
        parts.now = [this] { return now; };
        return parts;
    }
    // The running app's presenter and links over the scripted announcements.
    void useTheRealPopup() {
        // Must run before the activation. The controller calls the parts member through its own
        // lambda, so replacing the function reaches a controller that is already built.
        parts = [this] {
            auto running = PopupAnnouncementsController::partsOfRunningApp(true);
            running->repository = repository;
            running->now = [this] { return now; };
            return running;
        };
    }
    // The default of 2600 ms is just past the controller's wait: the first test sees nothing 2400
    // ms after an activation and the popup 200 ms later.
    void activateAndWait(Millis wait = Millis(2600)) {
        auto task = controller.handleAppBecameActive();
        // The activation has to finish before the clock moves, since the wait it starts is
        // measured on that clock.
        QCoro::waitFor(std::move(task));
        app.scheduler().advance(wait);
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the controller goes first, while the app, user
    // and parts its lambdas read still exist. Keep the controller last.
    testing::AppHarness app;
    std::shared_ptr<ListRepository> repository = std::make_shared<ListRepository>();
    QStringList shown;
    // One minute before midnight, so two minutes later it is another calendar day although far
    // less than 24 hours have passed.
    QDateTime now{QDate(2025, 3, 7), QTime(23, 59)};
    std::optional<QString> user;
    std::function<std::optional<PopupAnnouncementsController::Parts>()> parts = [this] { return recordingParts(); };
    PopupAnnouncementsController controller{[this] { return user; }, true, [this] { return parts(); }};
};

TEST_F(AnnouncementsControllerTest, OnePopupPerDayAndAudienceSkippingWhatWasSeenToday) {
    // Marks the key of "a" as seen today by the guest, which leaves "b" although "a" has the
    // better priority.
    AnnouncementFrequencyStore(app.scope().preferences()).markDedupeShown("spring", now, std::nullopt);
    activateAndWait(Millis(1000));
    // By now 3400 ms have passed since the first activation, so its wait would have ended had the
    // second one not replaced it.
    activateAndWait(Millis(2400));
    EXPECT_TRUE(shown.isEmpty()) << "each activation restarts the wait";
    app.scheduler().advance(Millis(200));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList{"b"});
    // Two activations but one read: the replaced wait never got as far as the repository.
    EXPECT_EQ(repository->fetches, 1);

    activateAndWait();
    EXPECT_EQ(shown, QStringList{"b"}) << "the guest had today's popup";

    // The guest's mark for "spring" does not bind this user, so "a" is free again and wins by
    // priority.
    user = QString(" uid-1 ");
    activateAndWait();
    EXPECT_EQ(shown, (QStringList{"b", "a"})) << "another audience has its own day";

    user.reset();
    // The guest's daily limit and yesterday's "spring" mark both lapse at the date change, so the
    // guest now gets "a".
    now = QDateTime(QDate(2025, 3, 8), QTime(0, 1));
    activateAndWait();
    EXPECT_EQ(shown, (QStringList{"b", "a", "a"}));
}

TEST_F(AnnouncementsControllerTest, NoPopupAwayFromHomeOrOverADialog) {
    app.navigator().pushNamed("/settings");
    activateAndWait();
    EXPECT_TRUE(shown.isEmpty());
    app.navigator().pop();
    app.scheduler().advance(Millis(5000));
    EXPECT_TRUE(shown.isEmpty()) << "returning home is no activation";

    app.navigator().pushPopup(new QWidget, "menu");
    activateAndWait();
    EXPECT_TRUE(shown.isEmpty());
    app.navigator().pop();

    app.navigator().pushNamed("/landing");
    activateAndWait();
    EXPECT_EQ(shown, QStringList{"a"}) << "the lab allows one";
    // The single read belongs to the last activation; the two blocked ones ended before reaching
    // the repository.
    EXPECT_EQ(repository->fetches, 1);
}

TEST_F(AnnouncementsControllerTest, WithoutTheCloudOrOnceDisposedNothingHappens) {
    // Shares the fixture's scheduler, so the time advanced below would also fire any wait this
    // controller had started.
    PopupAnnouncementsController offline{[] { return std::nullopt; }, false, [this] { return recordingParts(); }};
    QCoro::waitFor(offline.handleAppBecameActive());
    controller.dispose();
    activateAndWait();
    app.scheduler().advance(Millis(5000));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(repository->fetches, 0);
}

QByteArray pngPicture() {
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    for (int x = 0; x < 320; ++x)
        for (int y = 80; y < 100; ++y) image.setPixelColor(x, y, QColor(240, 180, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix from which Qt could derive it.
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(AnnouncementsControllerTest, ThePopupShowsThePictureAndFollowsAnAllowedLink) {
    testing::LocalHttpServer server(&app.scheduler());
    // Lets the https address on cdn.example be answered by the local server, where the picture is
    // registered by path alone.
    server.redirectAllRequests();
    server.answer("/pic.png", testing::ScriptedAnswer::text(200, pngPicture()));
    AnnouncementAd pictured = ad("a", 0);
    pictured.title = "New room presets";
    // The markup is there on purpose: the label must show the tags as text and not render them.
    pictured.description = "Three presets for small rooms are ready in the lab. <b>Try them</b> today.";
    pictured.imageUrl = "https://cdn.example/pic.png";
    pictured.link = "landing";
    repository->ads = {pictured};
    useTheRealPopup();
    activateAndWait();
    auto* dialog = app.window().findChild<AnnouncementPopupDialog*>("announcement_popup_dialog_layer");
    ASSERT_NE(dialog, nullptr);
    // The picture arrives through real network events, which advancing the scheduler does not
    // deliver, so this waits on the event loop.
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return dialog->imageLoaded(); }));
    app.scheduler().advance(Millis(600));
    QCoreApplication::processEvents();
    EXPECT_LE(app.window().findChild<QWidget*>("announcement_popup_dialog")->width(), 420);
    EXPECT_EQ(app.window().findChild<QLabel*>("announcement_popup_description")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "announcement_popup_picture"));
    QTest::mouseClick(app.window().findChild<QPushButton*>("announcement_popup_action_button"), Qt::LeftButton);
    // The link "landing" has no slash, yet it must end at the route "/landing".
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return app.navigator().routeNames().contains("/landing"); }));
}

// The running app's popup from the document database plug-in: the emulator's documents where
// test.sh started it, else the local server answering the same REST.
TEST_F(AnnouncementsControllerTest, TheRunningAppShowsAPopupFromTheDocumentDatabase) {
    testing::LocalHttpServer server(&app.scheduler());
    QString host = qEnvironmentVariable("QUORVALEN_FIRESTORE_EMULATOR_HOST");
    QString project = "demo-quorvalen";
    const nlohmann::json fields =
        testing::popupFields("Measure with two microphones", "The lab now compares two inputs side by side.");
    if (host.isEmpty()) {
        host = QString("127.0.0.1:%1").arg(server.port());
        // The path holds the project name demo-quorvalen, so this branch has to keep the default
        // project.
        server.answer(testing::kRunQueryPath, testing::ScriptedAnswer::json(200, nlohmann::json::array({testing::restDocument("mics", fields)})));
    } else {
        // Seeding empties the whole project, so this test uses a project of its own.
        project = "demo-quorvalen-popup";
        testing::seedEmulator(host, project, {{"mics", fields}});
    }
    auto cloudApp = std::make_shared<plugins::CloudApp>();
    platform::CloudOptions options;
    options.apiKey = "demo-key";
    options.projectId = project;
    options.firestoreEmulatorHost = host;
    QCoro::waitFor(cloudApp->initializeApp(options));
    app.plugins().cloudDocuments = std::make_shared<plugins::RestCloudDocuments>(cloudApp);
    // Unlike useTheRealPopup, this keeps the running app's repository, so the ad travels through
    // the plug-in set above.
    parts = [this] {
        auto running = PopupAnnouncementsController::partsOfRunningApp(true);
        running->now = [this] { return now; };
        return running;
    };
    activateAndWait();
    // The query goes over the network, so the dialog may appear only after the scheduled wait has
    // ended.
    ASSERT_TRUE(testing::LocalHttpServer::waitFor(
        [&] { return app.window().findChild<AnnouncementPopupDialog*>("announcement_popup_dialog_layer"); }));
    app.scheduler().advance(Millis(600));
    QCoreApplication::processEvents();
    EXPECT_EQ(app.window().findChild<QLabel*>("announcement_popup_title")->text(), "Measure with two microphones");
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "announcement_popup_from_documents"));
}

TEST_F(AnnouncementsControllerTest, APictureOutsideTheWebShowsTheNeutralAreaAndReadsNothing) {
    testing::LocalHttpServer server(&app.scheduler());
    server.redirectAllRequests();
    AnnouncementAd local = ad("a", 0);
    local.imageUrl = "file:///etc/hostname";
    local.link = "mailto:team@example.com";
    repository->ads = {local};
    EXPECT_FALSE(AnnouncementPopupDialog::loadableImageUrl(local));
    // In turn a scheme that carries its own data, a web address without a host, and a scheme other
    // than the web's.
    for (const char* address : {"data:image/png;base64,AAAA", "https:///no-host.png", "ftp://cdn.example/a.png"}) {
        local.imageUrl = address;
        EXPECT_FALSE(AnnouncementPopupDialog::loadableImageUrl(local)) << address;
    }
    local.imageUrl = "file:///etc/hostname";
    // The list holds copies, so changes to the local ad reach the repository only by assigning it
    // again.
    repository->ads = {local};
    useTheRealPopup();
    activateAndWait();
    app.scheduler().advance(Millis(600));
    QCoreApplication::processEvents();
    auto* dialog = app.window().findChild<AnnouncementPopupDialog*>("announcement_popup_dialog_layer");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->imageLoaded());
    // The picture area exists even though nothing was loaded into it.
    EXPECT_NE(app.window().findChild<QWidget*>("announcement_popup_image"), nullptr);
    EXPECT_EQ(app.window().findChild<QPushButton*>("announcement_popup_action_button"), nullptr)
        << "a mail link offers no action";
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(testing::saveScreenshot(app.window(), "announcement_popup_placeholder"));
    QTest::mouseClick(app.window().findChild<QPushButton*>("announcement_popup_close_button"), Qt::LeftButton);
    app.scheduler().advance(Millis(600));
    // Just the home route is left: the dialog is gone and closing it followed no link.
    EXPECT_EQ(app.navigator().routeNames(), QStringList{"/"});
}

}  // namespace
}  // namespace quorvalen
