/*
 * Drives the sign-in screen through its widgets, found by object name, and checks what the user
 * sees, the current route and what the scripted cloud recorded. Accounts are seeded before a route
 * is opened. Each test then fills fields, clicks or presses Enter, and reads the outcome straight
 * away, so an answer from the cloud has to arrive within those helper calls. The cases cover
 * verified and unverified sign-in, field checks, the password reset dialog, a missing cloud and a
 * user who is already signed in.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "app/accounts/account_screen_fixture.h"
#include "support/screenshots.h"
#include "widgets/modal_dialog.h"

namespace quorvalen {
namespace {

using platform::CloudAuthError;

// Seeds two accounts that differ in their last value, the verified flag, so a test picks its path
// through the screen by the address it types.
class LoginScreenTest : public AccountScreenFixture {
protected:
    // The cloud is used here without a call to the base SetUp, so the fixture must have it ready
    // by construction.
    void SetUp() override {
        cloud->addAccount("new@example.com", {"uid-1", "secret1", false});
        cloud->addAccount("ok@example.com", {"uid-2", "secret2", true});
    }
};

TEST_F(LoginScreenTest, AnUnverifiedAccountCanResendAndThenSignIn) {
    open("/login");
    ASSERT_EQ(routeName(), "/login");
    EXPECT_LE(find<QWidget>("login_surface_card")->width(), 560);
    EXPECT_FALSE(shown("login_unavailable_notice"));
    EXPECT_TRUE(shown("forgot_password_button"));
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "login_form"));

    // The blanks around the address are deliberate. The account is stored without them, so getting
    // the unverified message instead of an unknown user shows that the address is trimmed before
    // it is looked up.
    type("login_email_field", " new@example.com ");
    type("login_password_field", "secret1");
    click("login_submit_button");
    EXPECT_EQ(routeName(), "/login");
    // The password is correct, yet an unverified address must not leave a signed-in user behind.
    EXPECT_FALSE(app->scope().account().currentUser());
    EXPECT_EQ(find<QLabel>("login_failure_text")->text(),
              "Your e-mail is not verified yet. Check your inbox or resend the link.");
    ASSERT_TRUE(shown("login_resend_verification_button"));
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "login_unverified"));

    click("login_resend_verification_button");
    // Comparing the whole list shows that exactly one mail went out, to the trimmed address.
    EXPECT_EQ(cloud->verificationEmailsTo, QStringList{"new@example.com"});
    EXPECT_EQ(cloud->languageAtSend, QStringList{"en"});
    EXPECT_EQ(latestToast(), "Verification e-mail sent again successfully.");
    EXPECT_EQ(routeName(), "/login");

    // Sets the flag directly in the cloud, as if the link had been followed. The same button, with
    // nothing typed again, now signs in instead of only sending another mail.
    cloud->accounts_["new@example.com"].emailVerified = true;
    click("login_resend_verification_button");
    EXPECT_EQ(routeName(), "/");
    // The route name alone would also match a home screen pushed on top of the sign-in screen; a
    // single route shows that the earlier one is gone.
    EXPECT_EQ(app->navigator().routes().size(), 1u) << "the stack was cleared";
}

TEST_F(LoginScreenTest, TheFormChecksItsFieldsBeforeAsking) {
    open("/login");
    // An empty expected error means that no error is shown. The check turns a hidden label into a
    // null QString, which Qt compares as equal to an empty string.
    struct Case {
        const char* email;
        const char* password;
        const char* emailError;
        const char* passwordError;
    } cases[] = {
        {"", "", "Enter your e-mail.", "Enter your password."},
        {"ana@example", "x", "Invalid e-mail.", ""},
        {"  ana@example.com  ", "   ", "", ""},
    };
    // The cases run on one open form, so each also checks that errors of the case before it are
    // cleared. The first row shows a password error, for example, and the second expects none.
    for (const Case& c : cases) {
        type("login_email_field", c.email);
        type("login_password_field", c.password);
        click("login_submit_button");
        EXPECT_EQ(shown("login_email_field_error") ? find<QLabel>("login_email_field_error")->text() : QString(),
                  c.emailError);
        EXPECT_EQ(shown("login_password_field_error") ? find<QLabel>("login_password_field_error")->text() : QString(),
                  c.passwordError);
    }
    // The last row has a password of three blanks, which counts as filled in, and an address with
    // no account. Only a request to the service can produce this text.
    EXPECT_EQ(find<QLabel>("login_failure_text")->text(), "User not found.") << "the last case reached the service";
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "login_failure"));

    QLineEdit* password = find<QLineEdit>("login_password_field");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    click("login_password_visibility_button");
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
}

TEST_F(LoginScreenTest, EnterInTheEmailFieldSignsIn) {
    open("/login");
    type("login_email_field", "ok@example.com");
    type("login_password_field", "secret2");
    // Enter is pressed in the first field, not the last, and submits the whole form, so both
    // fields have to be filled before it.
    pressEnter("login_email_field");
    EXPECT_EQ(routeName(), "/");
}

TEST_F(LoginScreenTest, PasswordResetClosesForAnUnknownAddressAndKeepsFailuresInTheDialog) {
    open("/login");
    // The dialog should take over what was already typed, with its blanks removed.
    type("login_email_field", " nobody@example.com ");
    click("forgot_password_button");
    QLineEdit* email = find<QLineEdit>("password_reset_email_field");
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->text(), "nobody@example.com");
    EXPECT_LE(find<QWidget>("password_reset_dialog")->width(), 360);
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "login_password_reset_dialog"));

    // Arms one refusal for the next call of this operation only; the second click below gets
    // through. The error has no message, so the text shown has to follow from its code.
    cloud->refuseNext("sendPasswordResetEmail", CloudAuthError("invalid-email", {}));
    click("password_reset_submit_button");
    ASSERT_NE(app->window().findChild<QWidget*>("password_reset_dialog"), nullptr) << "still open";
    EXPECT_EQ(find<QLabel>("password_reset_error")->text(), "Invalid e-mail.");
    // The dialog grew with its error line: once a frame is painted and the event loop has run, its buttons are
    // inside its card, and the card inside the layer.
    app->window().grab();
    settle();
    QWidget* layer = find<QWidget>("password_reset_dialog_layer");
    QWidget* card = find<QWidget>("password_reset_dialog");
    // Each part's top left corner is mapped into the card's coordinates, where the card's own
    // rectangle starts at 0,0. The whole part must fit, not just its corner.
    for (const char* key : {"password_reset_submit_button", "password_reset_cancel_button", "password_reset_error"}) {
        QWidget* part = find<QWidget>(key);
        EXPECT_TRUE(card->rect().contains(QRect(part->mapTo(card, QPoint(0, 0)), part->size())))
            << key << " at " << part->mapTo(card, QPoint(0, 0)).y() << "+" << part->height() << " in a card of height "
            << card->height();
    }
    // geometry() is given in the coordinates of the card's parent, so this comparison relies on
    // the card being a direct child of the layer.
    EXPECT_TRUE(layer->rect().contains(card->geometry()));
    EXPECT_GE(layer->height(), layer->sizeHint().height());
    // The refusal belongs to the dialog alone: the account state keeps no failure and the form
    // behind shows none.
    EXPECT_FALSE(app->scope().account().lastFailure());
    EXPECT_FALSE(shown("login_failure_text"));
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "login_password_reset_failure"));

    // A QPointer turns null when its widget is deleted, so the check after the click accepts a
    // dialog that is closed as well as one already destroyed.
    QPointer<ModalDialog> dialog = app->window().findChild<ModalDialog*>("password_reset_dialog_layer");
    click("password_reset_submit_button");
    EXPECT_TRUE(!dialog || !dialog->isOpen());
    EXPECT_EQ(routeName(), "/login");
    // The address has no account, and the toast does not reveal that.
    EXPECT_EQ(latestToast(), "If an account exists for that e-mail, we will send a reset link.");
}

TEST_F(LoginScreenTest, WithoutTheCloudTheScreenIsANotice) {
    // The second argument opens the screen without a cloud service.
    open("/login", false);
    EXPECT_TRUE(shown("login_unavailable_notice"));
    EXPECT_EQ(find<QLabel>("login_unavailable_notice")->text(),
              "Authentication service is currently unavailable. Contact support.");
    // The fields stay in the form but are disabled, whereas the reset and create account buttons
    // are not shown at all.
    for (const char* key : {"login_email_field", "login_password_field", "login_submit_button"})
        EXPECT_FALSE(find<QWidget>(key)->isEnabled()) << key;
    EXPECT_FALSE(shown("forgot_password_button"));
    EXPECT_FALSE(shown("login_create_account_button"));
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "login_no_cloud"));
}

TEST_F(LoginScreenTest, ASignedInUserIsSentHome) {
    // The user has to be signed in before the route opens, because the redirect is decided while
    // it opens.
    cloud->signInAs("ok@example.com");
    open("/login");
    EXPECT_EQ(routeName(), "/");
}

}  // namespace
}  // namespace quorvalen
