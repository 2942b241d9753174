/*
 * Checks the processor search screen from the first scan to a ready or failed connection, with a
 * separate table test for the signal bar thresholds. The screen tests share one path: show the
 * view, let the steered Bluetooth central advertise devices, click widgets found by object name,
 * then settle so that time and pending work move on. Results are read on two sides: the texts on
 * screen, and the central's counters of scan starts and connect calls, which add up over a test. A
 * saved password decides whether a connect goes straight through or first opens the password
 * dialog.
 */
#include <QApplication>
#include <QClipboard>
#include <QToolButton>

#include "models/app_locale.h"
#include "providers/app_scope.h"
#include "screens/device_control/search/connecting_processor.h"
#include "screens/device_control/search/signal_bars.h"
#include "services/app_locale_service.h"
#include "search_fixture.h"

namespace quorvalen::testing {
namespace {

// The table holds both sides of each threshold: -84 lights one bar and -83 two, -73 two and -72
// three, -62 three and -61 four. The outer values -120 and 0 show that the result stays within one
// to four.
TEST(SignalBars, LightsOneToFourBarsByRssi) {
    const std::pair<int, int> cases[] = {{-120, 1}, {-95, 1}, {-84, 1}, {-83, 2}, {-73, 2},
                                         {-72, 3},  {-62, 3}, {-61, 4}, {-50, 4}, {0, 4}};
    for (auto [rssi, lit] : cases) EXPECT_EQ(litSignalBars(rssi), lit) << rssi;
}

using SearchView = SearchFixture;

// The title serves as the state shown to the user: it changes from searching to found as soon as
// devices are advertised, while the scan itself goes on until the central ends it.
TEST_F(SearchView, StartsTheSearchAfterTheFirstFrameAndShowsTheFoundProcessors) {
    show();
    EXPECT_EQ(central->scanStarts(), 1);
    EXPECT_TRUE(connection->isSearching());
    EXPECT_EQ(textOf("scan_title"), "Searching for the processor…");
    EXPECT_EQ(find("scan_connect_" + lumetraId), nullptr);
    shoot("processor_search_scanning_empty");

    advertise();
    EXPECT_EQ(textOf("scan_title"), "Processors found");
    // Controllable models connect; the Corvane and the unnamed device cannot.
    EXPECT_TRUE(connectButton(lumetraId)->isEnabled());
    EXPECT_TRUE(connectButton(sarvikId)->isEnabled());
    EXPECT_FALSE(connectButton(corvaneId)->isEnabled());
    EXPECT_FALSE(connectButton(unnamedId)->isEnabled());
    QWidget* corvane = find("scan_connect_" + corvaneId);
    EXPECT_EQ(corvane->findChild<QLabel*>("device_card_control_only")->text(),
              "Control only with Nimbra Lumetra and Sarvik");
    // The note belongs to cards that cannot be controlled, so a controllable one must not even
    // have the label.
    EXPECT_EQ(find("scan_connect_" + lumetraId)->findChild<QLabel*>("device_card_control_only"), nullptr);
    QWidget* unnamed = find("scan_connect_" + unnamedId);
    // With no name to show, both the model line and the name line fall back to the same generic
    // text, so neither is left blank.
    EXPECT_EQ(unnamed->findChild<QLabel*>("device_card_model")->text(), "Tolvar processor");
    EXPECT_EQ(unnamed->findChild<QLabel*>("device_card_name")->text(), "Tolvar processor");
    EXPECT_EQ(unnamed->findChild<SignalBars*>("signal_bars")->lit(), 1);
    EXPECT_EQ(find("scan_connect_" + lumetraId)->findChild<SignalBars*>("signal_bars")->lit(), 4);

    // A tap on a card that cannot be controlled does nothing.
    click(corvane);
    click(connectButton(corvaneId));
    EXPECT_EQ(passwordDialog(), nullptr);
    EXPECT_EQ(central->connectCalls(), 0);

    // "Search again" only once the search has ended.
    EXPECT_EQ(find("processor_scan_retry"), nullptr);
    settle(Millis(600));
    shoot("processor_search_cards");
    // Ending the scan is what brings up the retry button; the devices found earlier do not. The
    // click after it raises the start count from 1 to 2.
    central->endScan();
    settle();
    ASSERT_NE(find("processor_scan_retry"), nullptr);
    click("processor_scan_retry");
    EXPECT_EQ(central->scanStarts(), 2);
    EXPECT_TRUE(connection->isSearching());
}

// Covers both halves of the password rule in one run: the first connect must ask, and the second
// must find what the first one saved. The connect count therefore goes from 1 to 2 across the
// disconnect.
TEST_F(SearchView, FirstConnectSetsThePasswordAndLaterConnectsAskNothing) {
    show();
    advertise();
    click(connectButton(lumetraId));
    ASSERT_NE(passwordDialog(), nullptr);
    EXPECT_EQ(dialogTitle(), "Set the password");
    EXPECT_EQ(passwordDialog()->findChild<QLabel*>("dc_password_explanation")->text(),
              "Nimbra Lumetra has no password yet. The one you set now becomes the password for future connections.");
    shoot("processor_password_set");
    // A second tap while the dialog is open starts nothing more.
    click(connectButton(lumetraId));
    // The card and its button both start a connect, so both are tapped again to show that neither
    // stacks a second dialog.
    click(find("scan_connect_" + lumetraId));
    EXPECT_EQ(openPasswordDialogs().size(), 1);

    // Continue on an empty field saves the empty password and connects.
    click(passwordDialog()->findChild<QPushButton*>("dc_password_submit"));
    EXPECT_EQ(passwordDialog(), nullptr);
    QStringList stages;
    // Polls in steps of 50 ms, for at most 400 passes or 20 seconds, and stops early once ready. A
    // stage is noted when its text differs from the last one noted, so a stage seen in many passes
    // counts once, while falling back to an earlier stage would add a third entry and fail the
    // comparison below.
    for (int i = 0; i < 400 && connection->status() != ProcessorStatus::ready; ++i) {
        if (auto* stage = find<QLabel>("connecting_stage"); stage && (stages.isEmpty() || stages.last() != stage->text())) {
            stages << stage->text();
            if (stages.size() == 1) EXPECT_EQ(textOf("connecting_model"), "Nimbra Lumetra");
            if (stages.size() == 2 && stages.last() == "Reading the processor…") shoot("processor_search_reading");
        }
        settle(Millis(50));
        if (i == 6) shoot("processor_search_connecting");
    }
    EXPECT_EQ(stages, QStringList({"Connecting…", "Reading the processor…"}));
    ASSERT_EQ(connection->status(), ProcessorStatus::ready);
    EXPECT_EQ(central->connectCalls(), 1);
    EXPECT_FALSE(view->connectInProgress());
    ASSERT_NE(find("processor_search_empty"), nullptr);

    // After a disconnect the saved password lets the next connect go through without a dialog.
    auto leaving = slotOf(connection->disconnect());
    settle(Millis(3000));
    connection->startScan();
    advertise();
    // The password saved above was empty, yet it counts as saved: the forget button depends on an
    // entry being stored, not on its text. The other processor, never connected, has no such
    // button.
    ASSERT_NE(find("processor_forget_" + lumetraId), nullptr);
    EXPECT_EQ(find("processor_forget_" + sarvikId), nullptr);
    click(connectButton(lumetraId));
    EXPECT_EQ(passwordDialog(), nullptr);
    settle(Millis(20000));
    EXPECT_EQ(connection->status(), ProcessorStatus::ready);
    EXPECT_EQ(central->connectCalls(), 2);
}

TEST_F(SearchView, ForgettingThePasswordRemovesItsButtonAndTheNextConnectAsksAgain) {
    // Saved before the view is shown, so the card offers to forget a password without a connect
    // having been made first.
    auto saving = slotOf(connection->savePassword(lumetraId, "1234"));
    show();
    advertise();
    QWidget* forget = find("processor_forget_" + lumetraId);
    ASSERT_NE(forget, nullptr);
    EXPECT_EQ(forget->toolTip(), "Password saved — forget");

    // Cancel keeps it.
    click(forget);
    ASSERT_NE(find("processor_forget_dialog"), nullptr);
    EXPECT_EQ(textOf("processor_forget_title"), "Forget the password?");
    EXPECT_EQ(textOf("processor_forget_text"), "The saved password for Nimbra Lumetra will be erased. On the next "
                                               "connection the app will ask you to set a new one.");
    shoot("processor_forget_dialog");
    click("processor_forget_cancel");
    EXPECT_NE(find("processor_forget_" + lumetraId), nullptr);

    click("processor_forget_" + lumetraId);
    click("processor_forget_confirm");
    settle();
    EXPECT_EQ(find("processor_forget_" + lumetraId), nullptr);
    click(connectButton(lumetraId));
    // Once forgotten, the processor is treated like one never connected: the dialog asks to set a
    // password again.
    EXPECT_EQ(dialogTitle(), "Set the password");
}

TEST_F(SearchView, PasswordFieldKeepsDigitsOnlyAndCancelConnectsNothing) {
    show();
    advertise();
    click(connectButton(sarvikId));
    ProcessorPasswordDialog* dialog = passwordDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("dc_password_field");
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "1a2b");
    EXPECT_EQ(field->text(), "12");
    // Cleared first so that the paste is judged alone: "12ab34" must become "1234", which shows
    // that the filter drops letters from pasted text too instead of refusing the whole paste.
    field->clear();
    QApplication::clipboard()->setText("12ab34");
    QTest::keySequence(field, QKeySequence::Paste);
    EXPECT_EQ(field->text(), "1234");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->displayText(), "••••");
    click(dialog->findChild<QToolButton*>("dc_password_eye"));
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field->displayText(), "1234");
    shoot("processor_password_shown");
    click(dialog->findChild<QToolButton*>("dc_password_eye"));
    // Toggling the eye changes the echo mode alone; the typed digits must survive both switches.
    EXPECT_EQ(field->text(), "1234");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);

    // A tap on the scrim does not close it; Cancel does, and nothing connects.
    QWidget* scrim = dialog->parentWidget();
    QTest::mouseClick(scrim, Qt::LeftButton, Qt::NoModifier, QPoint(4, scrim->height() - 4));
    settle(Millis(50));
    EXPECT_EQ(passwordDialog(), dialog);
    click(dialog->findChild<QPushButton*>("dc_password_cancel"));
    EXPECT_EQ(passwordDialog(), nullptr);
    // Time is given to pass before counting, so that a connect started late by the cancelled
    // dialog would still be caught.
    settle(Millis(2000));
    EXPECT_EQ(central->connectCalls(), 0);
    EXPECT_FALSE(view->connectInProgress());
    // The lookup answers asynchronously, so the slot must be done before its result is read. Four
    // digits were in the field when Cancel was pressed, and they must not have been stored.
    auto saved = slotOf(connection->hasSavedPassword(sarvikId));
    settle(Millis(10));
    ASSERT_TRUE(saved.isDone());
    EXPECT_FALSE(saved.result());
    // The next choice asks again and the Enter key continues with the typed text.
    click(connectButton(sarvikId));
    ASSERT_NE(passwordDialog(), nullptr);
    // The dialog is looked up anew here, because the pointer taken earlier belongs to the one that
    // Cancel closed.
    QTest::keyClicks(passwordDialog()->findChild<QLineEdit*>("dc_password_field"), "5");
    QTest::keyClick(passwordDialog()->findChild<QLineEdit*>("dc_password_field"), Qt::Key_Return);
    settle(Millis(20000));
    EXPECT_EQ(connection->status(), ProcessorStatus::ready);
}

TEST_F(SearchView, ShowsNothingFoundAndAFailedConnectWithItsText) {
    show();
    settle(Millis(15000));
    ASSERT_EQ(connection->status(), ProcessorStatus::nothingFound);
    settle();
    ASSERT_NE(find("nothing_found_view"), nullptr);
    EXPECT_EQ(textOf("nothing_found_title"), "No processor found");
    QStringList causes;
    // The cause texts are recognised by having no object name, which leaves out the named title.
    // Naming one of these labels would drop it from the list and fail the comparison.
    for (QLabel* label : find("nothing_found_view")->findChildren<QLabel*>())
        if (label->objectName().isEmpty()) causes << label->text();
    EXPECT_EQ(causes, QStringList({"Connected to another device?", "Close the app on it or turn its Bluetooth off.",
                                   "Turned off or out of range?", "Turn the processor on and move closer."}));
    shoot("processor_search_nothing_found");

    // The count is taken just before the click, so the check does not depend on how many scans ran
    // earlier.
    const int starts = central->scanStarts();
    click(find<QPushButton>("search_stopped_retry"));
    EXPECT_EQ(central->scanStarts(), starts + 1);
    advertise();
    // The radio refuses every try of this connect.
    for (int i = 0; i < 8; ++i)
        central->peripheral(lumetraId).connectFailures << platform::BleError(platform::BleErrorCode::operationFailed, "refused");
    // A stored password, even an empty one, keeps the dialog away, so the click below leads
    // straight to the refused connect. The short settle lets the save finish first.
    auto saving = slotOf(connection->savePassword(lumetraId, ""));
    settle(Millis(10));
    click(connectButton(lumetraId));
    settle(Millis(60000));
    ASSERT_EQ(connection->status(), ProcessorStatus::failed);
    ASSERT_TRUE(connection->error().has_value());
    // Compared with the connection's own error instead of a fixed text: the view must show that
    // message unchanged.
    EXPECT_EQ(textOf("processor_search_failed_text"), *connection->error());
    EXPECT_FALSE(view->connectInProgress());
    settle();
    shoot("processor_search_failed");
    click(find<QPushButton>("search_stopped_retry"));
    EXPECT_TRUE(connection->isSearching());
}

// Each case sets language, adapter state and refusal before starting a search, since the failure
// and its text come out of that start. The same view serves all the cases, so a text left over
// from the previous one would be noticed.
TEST_F(SearchView, TellsNoAdapterAndAdapterOffApartAndSearchAgainIsSeenToRun) {
    using platform::BleAdapterState;
    using platform::BleError;
    using platform::BleErrorCode;
    struct Case {
        AppLocale language;
        BleAdapterState adapter;
        BleError refusal;
        const char* text;
        const char* hint;  // empty: the text says what to do
    } cases[] = {
        {AppLocale::english(), BleAdapterState::unavailable,
         BleError(BleErrorCode::unavailable, "no Bluetooth adapter is available"),
         "Bluetooth Low Energy is not available on this device.",
         "No Bluetooth adapter was found on this computer. Plug one in, or turn Bluetooth on in the system "
         "settings, then search again."},
        {AppLocale::spanish(), BleAdapterState::unavailable,
         BleError(BleErrorCode::unavailable, "no Bluetooth adapter is available"),
         "Bluetooth Low Energy no está disponible en este dispositivo.",
         "No se encontró ningún adaptador Bluetooth en esta computadora. Conecta uno, o activa el Bluetooth en los "
         "ajustes del sistema, y vuelve a buscar."},
        {AppLocale::brazilianPortuguese(), BleAdapterState::unavailable,
         BleError(BleErrorCode::unavailable, "no Bluetooth adapter is available"),
         "Este aparelho não tem Bluetooth Low Energy disponível.",
         "Nenhum adaptador Bluetooth foi encontrado neste computador. Conecte um, ou ative o Bluetooth nas "
         "configurações do sistema, e procure de novo."},
        {AppLocale::english(), BleAdapterState::off, BleError(BleErrorCode::adapterOff, "Bluetooth adapter is off"),
         "Bluetooth is turned off. Turn it on and search again.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        app.scope().locale().setLocale(c.language);
        settle();
        central->setAdapterState(c.adapter);
        // Set once per case, yet it has to fail two starts: the search begun below and the retry
        // after it, which must end in the same text.
        central->scanStartFailure = c.refusal;
        // The first case creates the view, which starts a search by itself; later cases find it in
        // place and start the search on the connection.
        if (!view)
            show();
        else
            connection->startScan();
        settle();
        ASSERT_EQ(connection->status(), ProcessorStatus::failed);
        EXPECT_EQ(find("nothing_found_view"), nullptr) << "not told as no processor nearby";
        EXPECT_EQ(textOf("processor_search_failed_text").toStdString(), c.text);
        // A missing hint label reads as an empty string, so the adapter-off case, whose hint is
        // "", passes when no hint label exists.
        EXPECT_EQ(find<QLabel>("processor_search_failed_text_hint")
                      ? textOf("processor_search_failed_text_hint").toStdString()
                      : std::string(),
                  c.hint);

        // The search that fails at once is still seen to run, then the card comes back.
        const int starts = central->scanStarts();
        // No settle stands between this click and the next checks: the refused start is already
        // counted, and the searching card must have replaced the failure card at once.
        click(find<QPushButton>("search_stopped_retry"));
        EXPECT_EQ(central->scanStarts(), starts + 1);
        ASSERT_NE(find("processor_search_again"), nullptr);
        EXPECT_EQ(find("processor_search_failed"), nullptr);
        if (c.adapter == BleAdapterState::unavailable && c.language.languageCode == "en")
            shoot("processor_search_search_again");
        // Waits for the view's own display time, so the test follows if that constant is changed.
        settle(ProcessorSearchView::kSearchAgainShown);
        EXPECT_EQ(find("processor_search_again"), nullptr);
        EXPECT_EQ(textOf("processor_search_failed_text").toStdString(), c.text);
        if (c.adapter == BleAdapterState::unavailable && c.language.languageCode == "en")
            shoot("processor_search_no_adapter");
    }
}

}  // namespace
}  // namespace quorvalen::testing
