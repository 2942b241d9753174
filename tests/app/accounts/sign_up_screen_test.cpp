/*
 * Drives the sign-up screen through its widgets and checks the messages, the routes and the
 * accounts that end up in the scripted cloud. A submitted form passes its field checks first; only
 * then is an account created, a verification mail sent and the new user signed out again. The
 * tests stop this path at different points, with invalid fields, an address in use or a mail that
 * cannot be sent, and check what the screen shows there. One more opens the screen without a
 * cloud.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "app/accounts/account_screen_fixture.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using platform::CloudAuthError;

// Adds helpers for filling the three fields and for reading a field's error, on top of one seeded
// account.
class SignUpScreenTest : public AccountScreenFixture {
protected:
    // The address is already taken for the failure test, and its single entry is the baseline for
    // checking that nothing was created.
    void SetUp() override { cloud->addAccount("taken@example.com", {"uid-1", "secret1", true}); }

    void fill(const QString& email, const QString& password, const QString& confirmation) {
        type("sign_up_email_field", email);
        type("sign_up_password_field", password);
        type("sign_up_confirm_password_field", confirmation);
    }
    // Gives the visible error of a field, or an empty string if its label is hidden or does not
    // exist, which is how the tables say "no error". isVisibleTo leaves the window's own
    // visibility out of the answer.
    QString errorOf(const char* key) {
        const QString errorKey = QString(key) + "_error";
        auto* label = app->window().findChild<QLabel*>(errorKey);
        return label && label->isVisibleTo(&app->window()) ? label->text() : QString();
    }
};

TEST_F(SignUpScreenTest, TheFormChecksItsFieldsBeforeAsking) {
    open("/sign-up");
    ASSERT_EQ(routeName(), "/sign-up");
    EXPECT_LE(find<QWidget>("sign_up_surface_card")->width(), 560);
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "sign_up_form"));
    // Five characters fall short of the minimum of six, while six blanks meet it, so passwords are
    // not trimmed. For the same reason "secret1 " does not match "secret1". An empty confirmation
    // asks for one instead of reporting a mismatch.
    struct Case {
        const char* password;
        const char* confirmation;
        const char* passwordError;
        const char* confirmationError;
    } cases[] = {
        {"", "", "Enter your password.", "Confirm your password."},
        {"12345", "12345", "Use at least 6 characters.", ""},
        {"secret1", "secret1 ", "", "Passwords do not match."},
        {"      ", "", "", "Confirm your password."},
    };
    for (const Case& c : cases) {
        // The address is invalid in each row, which keeps the service out of reach even where the
        // password is accepted.
        fill("ana@example", c.password, c.confirmation);
        click("sign_up_submit_button");
        EXPECT_EQ(errorOf("sign_up_email_field"), "Invalid e-mail.");
        EXPECT_EQ(errorOf("sign_up_password_field"), c.passwordError) << c.password;
        EXPECT_EQ(errorOf("sign_up_confirm_password_field"), c.confirmationError) << c.confirmation;
    }
    settle();
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "sign_up_field_errors"));
    EXPECT_TRUE(cloud->accounts_.size() == 1) << "nothing was asked of the service";

    // Six blanks pass the password rule and reach the service.
    fill(" six@example.com ", "      ", "      ");
    click("sign_up_submit_button");
    // The key has no blanks around it, so the address was trimmed although the password was not.
    EXPECT_TRUE(cloud->accounts_.contains("six@example.com"));

    QLineEdit* confirmation = find<QLineEdit>("sign_up_confirm_password_field");
    EXPECT_EQ(confirmation->echoMode(), QLineEdit::Password);
    EXPECT_EQ(find<QLineEdit>("sign_up_password_field")->echoMode(), QLineEdit::Password);
}

TEST_F(SignUpScreenTest, EnterInTheEmailFieldSendsTheForm) {
    open("/sign-up");
    fill("first@example.com", "secret1", "secret1");
    // Enter in the first field submits the form, so all three fields are filled beforehand.
    pressEnter("sign_up_email_field");
    EXPECT_TRUE(cloud->accounts_.contains("first@example.com"));
}

TEST_F(SignUpScreenTest, ACreatedAccountIsSignedOutAndAskedToVerify) {
    // Starts on the sign-in screen so that it lies beneath the sign-up screen when the back button
    // is used.
    open("/login");
    click("login_create_account_button");
    ASSERT_EQ(routeName(), "/sign-up");
    fill("  new@example.com ", "secret9", "secret9");
    click("sign_up_submit_button");
    // Exactly one mail, sent to the trimmed address.
    EXPECT_EQ(cloud->verificationEmailsTo, QStringList{"new@example.com"});
    EXPECT_EQ(cloud->languageAtSend, QStringList{"en"});
    EXPECT_FALSE(app->scope().account().currentUser()) << "nobody is left signed in";
    EXPECT_TRUE(shown("sign_up_verify_title"));
    EXPECT_FALSE(shown("sign_up_form"));
    EXPECT_EQ(find<QLabel>("sign_up_verify_title")->text(), "Verify your e-mail");
    EXPECT_EQ(find<QLabel>("sign_up_created_email")->text(), "new@example.com");
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "sign_up_verify_email"));

    click("sign_up_created_back_button");
    // The way back returns to the sign-in screen already on the stack and does not push a second
    // one.
    EXPECT_EQ(app->navigator().routeNames(), (QStringList{"/", "/login"}));
}

TEST_F(SignUpScreenTest, FailuresShowUnderTheButton) {
    open("/sign-up");
    fill("taken@example.com", "secret9", "secret9");
    click("sign_up_submit_button");
    EXPECT_EQ(find<QLabel>("sign_up_failure_text")->text(), "This e-mail is already in use.");
    // No account was created here, so there is nothing to go back and sign in to.
    EXPECT_FALSE(shown("sign_up_failure_back_button"));
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "sign_up_failure"));

    // Refuses only the mail, so the account has been created by the time the failure occurs.
    cloud->refuseNext("sendEmailVerification", CloudAuthError("network-request-failed", {}));
    fill("late@example.com", "secret9", "secret9");
    click("sign_up_submit_button");
    EXPECT_EQ(find<QLabel>("sign_up_failure_text")->text(),
              "Account created, but we could not send the verification e-mail. Return to login to resend it.");
    EXPECT_TRUE(shown("sign_up_failure_back_button"));
    // The sign-out must happen even though the step before it failed.
    EXPECT_FALSE(app->scope().account().currentUser());
    EXPECT_TRUE(shown("sign_up_form")) << "the account exists but is not verified";
}

TEST_F(SignUpScreenTest, WithoutTheCloudOnlyTheNoticeAndTheWayBackShow) {
    // The last argument opens the route alone, with no home screen beneath it.
    open("/sign-up", false, true);
    EXPECT_TRUE(shown("sign_up_disabled"));
    EXPECT_FALSE(shown("sign_up_form"));
    EXPECT_EQ(find<QLabel>("sign_up_disabled_title")->text(), "Registration disabled in this version.");
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "sign_up_no_cloud"));

    // Opened alone: the way back opens the sign-in screen on an empty stack.
    click("sign_up_disabled_back_button");
    EXPECT_EQ(app->navigator().routeNames(), QStringList{"/login"});
}

}  // namespace
}  // namespace quorvalen
