/*
 * Checks the card for typing a delay by hand: first its parsing and clean-up rules alone, then the
 * widget inside a running app. Typed text is cleaned key by key, commit rounds and limits it in
 * the field, and only the Apply and Reset buttons call back to the owner. The card does not change
 * the applied delay itself; it learns of it through setInputs(), which the tests call in the
 * owner's place.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "screens/landing/widgets/delay_manual_card.h"
#include "rta_app.h"
#include "support/app_harness.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

TEST(DelayManualCardState, ParseAndSanitise) {
    struct Parse {
        const char* text;
        double ms;
    };
    // A one with 400 zeros is beyond the range of a double, yet must end at the upper limit of
    // 1500 and not at 0. Both long texts are named strings because Parse keeps only a pointer to
    // the characters.
    const std::string tooLong = "1" + std::string(400, '0');
    const std::string longFraction = "0." + tooLong;
    // Comma and dot both count as the decimal separator, and the result is rounded to two places
    // and kept within 0 to 1500: 12,345 gives 12.35, and text without a number gives 0.
    for (const Parse& c : {Parse{"12,345", 12.35}, Parse{"12.5", 12.5}, Parse{" 7 ", 7}, Parse{"", 0}, Parse{".", 0},
                           Parse{"abc", 0}, Parse{"2000", 1500}, Parse{"-4", 0}, Parse{tooLong.c_str(), 1500},
                           Parse{longFraction.c_str(), 0.1}})
        EXPECT_DOUBLE_EQ(DelayManualCardState::parseManualDelayMs(QString::fromStdString(c.text)), c.ms) << c.text;

    struct Clean {
        const char* text;
        QChar separator;
        const char* clean;
    };
    // The first separator is kept and written as the wanted one, and later separators and other
    // characters are dropped: a1b2,c3.4 becomes 12.34.
    for (const Clean& c : {Clean{"12,5", '.', "12.5"}, Clean{"12.5", ',', "12,5"}, Clean{"1.2.3", '.', "1.23"},
                           Clean{"a1b2,c3.4", '.', "12.34"}, Clean{"", '.', ""}, Clean{"ms", '.', ""}})
        EXPECT_EQ(DelayManualCardState::sanitize(c.text, c.separator), QString(c.clean)) << c.text;
}

// Shows one card in a started app and records its two callbacks, the milliseconds to apply and the
// number of resets.
class DelayManualCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.start());
        app.window().resize(400, 500);
        app.window().show();
        card = new DelayManualCard(
            app.scheduler(), [this](double ms) { applied.push_back(ms); }, [this] { ++resets; }, nullptr, &app.root());
        card->setGeometry(40, 80, 300, 260);
        card->raise();
        // Empty inputs mean no applied delay and no measurement running.
        card->setInputs({});
        card->show();
        settle();
    }
    // Due tasks can post events and events can schedule tasks, so both queues are worked through
    // several times.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            app.scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    QLineEdit* field() { return card->findChild<QLineEdit*>("delay_manual_input"); }
    QPushButton* button(const char* key) { return card->findChild<QPushButton*>(key); }
    // Clears the field and then sends single key presses, so the text passes through the same
    // clean-up as real typing. An empty text just leaves the field empty.
    void type(const QString& text) {
        field()->clear();
        field()->setFocus();
        QTest::keyClicks(field(), text);
    }

    testing::AppHarness app;
    DelayManualCard* card = nullptr;
    std::vector<double> applied;
    int resets = 0;
};

TEST_F(DelayManualCardTest, TypingStepsAndCommitsFollowTheLanguage) {
    EXPECT_EQ(field()->text(), "0.00");
    type("12,5");
    EXPECT_EQ(field()->text(), "12.5");
    type("1.2.3");
    EXPECT_EQ(field()->text(), "1.23");
    type("12.345");
    // Return commits like commitManualDelayInput() does, here rounding 12.345 to 12.35.
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(field()->text(), "12.35");
    type("2000");
    card->commitManualDelayInput();
    EXPECT_EQ(field()->text(), "1500.00");
    EXPECT_TRUE(applied.empty()) << "committing applies nothing";

    // An empty field commits as 0, so one step up reads 0.01. Of the two steps down the second has
    // nothing left to take away.
    type("");
    card->commitManualDelayInput();
    QTest::mouseClick(card->findChild<QToolButton*>("delay_manual_increase"), Qt::LeftButton);
    EXPECT_EQ(field()->text(), "0.01");
    QTest::mouseClick(card->findChild<QToolButton*>("delay_manual_decrease"), Qt::LeftButton);
    QTest::mouseClick(card->findChild<QToolButton*>("delay_manual_decrease"), Qt::LeftButton);
    EXPECT_EQ(field()->text(), "0.00") << "stops at 0";

    app.scope().locale().setLocale(AppLocale::fromTag("pt_BR"));
    settle();
    // In this language the separator is a comma, so a typed dot turns into one, and the commit
    // fills up to two decimals with the comma kept.
    type("12.5");
    EXPECT_EQ(field()->text(), "12,5");
    card->commitManualDelayInput();
    EXPECT_EQ(field()->text(), "12,50");
    EXPECT_EQ(button("delay_manual_reset_button")->text(), "Zerar");
    testing::saveScreenshot(app.window(), "lab_manual_delay_card");
}

TEST_F(DelayManualCardTest, ApplyAndResetFollowTheAppliedDelay) {
    // Apply needs a value that differs from the applied one, with no delay counting as 0. Reset
    // needs an applied delay above 0.
    EXPECT_FALSE(button("delay_manual_apply_button")->isEnabled()) << "0.00 is what is applied";
    EXPECT_FALSE(button("delay_manual_reset_button")->isEnabled()) << "no delay applied";
    card->setInputs({0.0, false});
    EXPECT_FALSE(button("delay_manual_reset_button")->isEnabled()) << "a manual 0 keeps Reset off";

    // Inputs come in seconds and the field shows milliseconds: 0.00325 s is 3.25. Field and
    // applied value now agree, so Apply stays off.
    card->setInputs({0.00325, false});
    EXPECT_EQ(field()->text(), "3.25");
    EXPECT_FALSE(button("delay_manual_apply_button")->isEnabled());
    EXPECT_TRUE(button("delay_manual_reset_button")->isEnabled());
    type("3.26");
    EXPECT_TRUE(button("delay_manual_apply_button")->isEnabled());
    QTest::mouseClick(button("delay_manual_apply_button"), Qt::LeftButton);
    // The callback only records the value. For the card the applied delay is still 3.25 ms until
    // setInputs() says otherwise.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_DOUBLE_EQ(applied[0], 3.26);

    // The applied delay is the same as before and only the measuring flag changes, which alone
    // switches both buttons off.
    card->setInputs({0.00325, true});
    EXPECT_FALSE(button("delay_manual_apply_button")->isEnabled()) << "measuring";
    EXPECT_FALSE(button("delay_manual_reset_button")->isEnabled());
    type("9");
    EXPECT_EQ(field()->text(), "9") << "typing still works while measuring";
    card->setInputs({0.0108, false});
    EXPECT_EQ(field()->text(), "10.80") << "a new applied delay replaces the typed text";
    QTest::mouseClick(button("delay_manual_reset_button"), Qt::LeftButton);
    EXPECT_EQ(resets, 1);
}

}  // namespace
}  // namespace quorvalen
