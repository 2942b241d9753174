/*
 * Takes the delete-account screen from the typed word through the final dialog to the deletion,
 * with a scripted cloud for the account and a local server for the erasure request. The account
 * goes first and the erasure of the server's data follows, so a refused deletion sends no request,
 * while a failed erasure still ends at sign-in after a dialog with the steps left. Time is
 * virtual: the retries run on the application's scheduler, which the tests move on.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "app/accounts/account_screen_fixture.h"
#include "app/accounts/erasure_drive.h"
#include "screens/accounts/delete_account_screen.h"
#include "support/log_capture.h"
#include "support/screenshots.h"
#include "widgets/modal_dialog.h"

namespace quorvalen {
namespace {

using platform::CloudAuthError;
using testing::ScriptedAnswer;

class DeleteAccountScreenTest : public AccountScreenFixture {
protected:
    void SetUp() override {
        cloud->addAccount("ana@example.com", {"uid-1", "secret1", true});
        cloud->addAccount("apple@example.com", {"uid-2", "secret2", true, {"password", "apple.com"}});
        backendUrl = "https://backend.example/";
    }
    // The order matters: the user is signed in before the screen opens, and the server needs the
    // scheduler of the application that open() creates. The redirect brings requests for the
    // backend's address to the local server.
    void openAs(const QString& email) {
        cloud->signInAs(email);
        open("/delete-account");
        server = std::make_unique<testing::LocalHttpServer>(&app->scheduler());
        server->redirectAllRequests();
    }
    QPushButton* deleteButton() { return find<QPushButton>("delete_account_confirm_button"); }
    // A closed dialog may leave its layer in the window, so finding the layer is not enough.
    bool dialogOpen(const char* key) {
        auto* layer = app->window().findChild<ModalDialog*>(QString(key) + "_layer");
        return layer && layer->isOpen();
    }
    // Types the word, confirms in the final dialog and lets the deletion run to its end.
    void confirmDeletion() {
        type("delete_account_confirmation_field", "DELETE");
        click("delete_account_confirm_button");
        ASSERT_TRUE(dialogOpen("delete_account_final_confirm_dialog"));
        QTest::mouseClick(find<QPushButton>("delete_account_final_confirm_button"), Qt::LeftButton);
        AuthProvider& account = app->scope().account();
        // Not being busy also holds before the deletion has begun, so the condition asks for an
        // outcome too: a deleted account or a stored failure.
        ASSERT_TRUE(driveErasure(app->scheduler(), *server, logs, [&] {
            return !account.isBusy() && (!cloud->deleted.isEmpty() || account.lastFailure());
        }));
        settle();
    }
    // Milliseconds from the first erasure request to each one. Pauses of 500 and then 1000 give 0,
    // 500, 1500; with no request the list is empty and first() is not reached.
    QList<qint64> erasureOffsets() const {
        QList<qint64> offsets;
        const auto sent = server->requestsTo("/v1/me");
        for (const auto& request : sent) offsets << (request.arrivedAt - sent.first().arrivedAt).count();
        return offsets;
    }

    testing::LogCapture logs;
    std::unique_ptr<testing::LocalHttpServer> server;
};

TEST_F(DeleteAccountScreenTest, OnlyTheExactWordEnablesTheButtonAndATapOutsideDeletesNothing) {
    openAs("ana@example.com");
    EXPECT_LE(find<QWidget>("delete_account_card")->width(), 560);
    EXPECT_FALSE(deleteButton()->isEnabled());
    // Wrong case, an outer space on either side and a missing letter: the text is compared exactly
    // and not trimmed.
    for (const char* text : {"delete", "DELETE ", "DELET", " DELETE"}) {
        type("delete_account_confirmation_field", text);
        EXPECT_FALSE(deleteButton()->isEnabled()) << text;
    }
    type("delete_account_confirmation_field", "DELETE");
    EXPECT_TRUE(deleteButton()->isEnabled());
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "delete_account_form"));

    click("delete_account_confirm_button");
    ASSERT_TRUE(dialogOpen("delete_account_final_confirm_dialog"));
    EXPECT_EQ(find<QLabel>("delete_account_final_confirm_dialog_message")->text(),
              "Are you sure you want to permanently delete your account?");
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "delete_account_final_confirm"));
    // The point (4, 4) lies in the corner of the layer, outside the dialog. Here such a tap
    // cancels, and the checks below show that neither the account nor the server was touched.
    QTest::mouseClick(find<QWidget>("delete_account_final_confirm_dialog_layer"), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_FALSE(dialogOpen("delete_account_final_confirm_dialog"));
    EXPECT_TRUE(cloud->deleted.isEmpty());
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_EQ(routeName(), "/delete-account");
}

TEST_F(DeleteAccountScreenTest, AnErasureAlreadyDoneGoesStraightToSignIn) {
    openAs("ana@example.com");
    // 410 counts as already erased: one request, no retry and no dialog with steps left.
    server->answer("/v1/me", ScriptedAnswer::text(410, {}));
    confirmDeletion();
    EXPECT_EQ(cloud->deleted, QStringList{"ana@example.com"});
    ASSERT_EQ(server->requestsTo("/v1/me").size(), 1);
    EXPECT_EQ(server->requestsTo("/v1/me")[0].headers.value("Authorization"), "Bearer token-of-uid-1");
    EXPECT_FALSE(dialogOpen("delete_account_steps_left_dialog"));
    EXPECT_EQ(app->navigator().routeNames(), QStringList{"/login"});
    EXPECT_FALSE(app->scope().account().currentUser());
}

// A 503 is retried until three requests have gone out, a 401 is not retried, and both lead to the
// paragraph about support. A 204 means the data was erased, yet the dialog still appears for an
// account linked to Apple.
TEST_F(DeleteAccountScreenTest, AFailedErasureShowsTheStepsLeftBeforeSignIn) {
    struct Case {
        const char* email;
        int status;
        QList<qint64> offsets;
        bool supportParagraph;
        bool appleParagraph;
        const char* screenshot;
    } cases[] = {
        {"ana@example.com", 503, {0, 500, 1500}, true, false, "delete_account_steps_left"},
        {"ana@example.com", 401, {0}, true, false, nullptr},
        {"apple@example.com", 204, {0}, false, true, "delete_account_steps_left_apple"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // An entry left from the round before would meet the wait condition in confirmDeletion()
        // before this round's deletion has run.
        cloud->deleted.clear();
        // The round before deleted its account, so it is added anew here, with the Apple provider
        // where that paragraph is expected.
        cloud->addAccount(c.email, c.appleParagraph ? testing::ScriptedCloudAuth::Account{"uid-2", "pw", true, {"password", "apple.com"}}
                                                    : testing::ScriptedCloudAuth::Account{"uid-1", "pw", true});
        openAs(c.email);
        server->answer("/v1/me", ScriptedAnswer::text(c.status, {}));
        confirmDeletion();
        EXPECT_EQ(cloud->deleted, QStringList{c.email});
        EXPECT_EQ(erasureOffsets(), c.offsets);
        ASSERT_TRUE(dialogOpen("delete_account_steps_left_dialog"));
        const QString text = find<QLabel>("delete_account_steps_left_dialog_message")->text();
        EXPECT_EQ(text.contains("we could not ask the server to erase your data"), c.supportParagraph);
        EXPECT_EQ(text.startsWith("Your account was deleted."), !c.supportParagraph);
        EXPECT_EQ(text.contains("Apple still lists Quorvalen"), c.appleParagraph);
        if (c.screenshot) EXPECT_TRUE(testing::saveScreenshot(app->window(), c.screenshot));

        // Unlike the final confirmation, this dialog ignores a tap outside, so the steps cannot be
        // dismissed by accident; the button is what leads on to sign-in.
        QTest::mouseClick(find<QWidget>("delete_account_steps_left_dialog_layer"), Qt::LeftButton, {}, QPoint(4, 4));
        settle();
        EXPECT_TRUE(dialogOpen("delete_account_steps_left_dialog")) << "a tap outside keeps it";
        click("delete_account_steps_left_ok_button");
        EXPECT_EQ(app->navigator().routeNames(), QStringList{"/login"});
        // Lets timers due within the next ten virtual seconds run while the application still
        // exists.
        app->scheduler().advance(Millis(10'000));
        // The server goes first because it was given a pointer to the application's scheduler.
        server.reset();
        app.reset();
    }
}

TEST_F(DeleteAccountScreenTest, ARefusalForLackOfARecentSignInDeletesNothing) {
    openAs("ana@example.com");
    // The wait in confirmDeletion() ends here through the stored failure, as nothing gets deleted.
    // The user stays signed in on the same screen and can try again.
    cloud->refuseNext("delete", CloudAuthError("requires-recent-login", {}));
    confirmDeletion();
    EXPECT_EQ(latestToast(), "For security, sign in again before deleting your account.");
    EXPECT_TRUE(cloud->deleted.isEmpty());
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_EQ(routeName(), "/delete-account");
    EXPECT_TRUE(app->scope().account().currentUser());
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "delete_account_refused"));
}

}  // namespace
}  // namespace quorvalen
