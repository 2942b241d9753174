/*
 * Drives the voice panel as a user would: a real widget tree in a desk window gets mouse and key
 * events, and the checks read labels, accessible names and the composer behind it. PanelRig builds
 * the window over a VoiceRig, and showing the panel starts the reading of the voices. Widgets are
 * found by object name, so those names are part of the contract between panel and tests. After
 * each input the rig pumps, because the composer's work continues in the event loop. The active
 * locale is shared by the whole process and has to be put back.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "desk_window.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/voice/voice_panel.h"
#include "screens/kivo_dj/voice/voice_panel_texts.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "support/screenshots.h"
#include "voice_rig.h"

namespace quorvalen {
namespace {

using namespace testing;

// The panel as the desk's small centre panel over the composer rig.
struct PanelRig {
    // Declared first and so destroyed last, because the panel in the window is built on this rig's
    // composer, channels and scheduler.
    VoiceRig voice;
    std::unique_ptr<QWidget> window;
    KivoPanelController panels;
    VoicePanel* panel = nullptr;
    // Height taken by the on-screen keyboard. The metrics callback reads it when asked, so a test
    // sets it and then calls relayout().
    int inset = 0;

    // The before callback runs ahead of the panel's construction, so it can script what the first
    // reading of the voices will meet. The locale is set earlier still, since the texts depend on
    // it.
    explicit PanelRig(QSize screen = {1280, 800}, bool nativeSide = true, std::function<void(VoiceRig&)> before = {},
                      KivoStageForm form = KivoStageForm::tabletWide, AppLocale locale = AppLocale::english())
        : voice(nativeSide) {
        syncActiveLocale(locale);
        if (before) before(voice);
        window = deskWindow(screen.width(), screen.height(), locale);
        panel = new VoicePanel(*voice.composer, voice.channels, voice.jingles.sound.scheduler,
                               [this](const QWidget* shown) { return VoicePanelMetrics{shown->window()->size(), inset}; });
        auto* host = new KivoPanelHost(panels, form, new QWidget, nullptr, {}, {}, 0, window.get());
        host->setGeometry(window->rect());
        window->show();
        panels.showSmall(panel, KivoPanelSide::center);
        pump();
    }
    // The panel is closed and its cancelled work pumped while the composer still exists; only then
    // does the window go.
    ~PanelRig() {
        panels.close();
        pump();
        window.reset();
        syncActiveLocale(AppLocale::english());
    }
    // Also runs the deletions the host left for the event loop.
    void pump() {
        voice.pump();
        // Deferred deletions are not carried out by merely processing events outside a running
        // loop, so they are sent by type. The second pump settles whatever the deletions set off.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        voice.pump();
    }
    // Finds hidden buttons too, so a found button is not necessarily on screen.
    KivoPressable* button(const QString& key) const { return window->findChild<KivoPressable*>(key); }
    void tap(const QString& key) {
        KivoPressable* b = button(key);
        // A fatal assertion leaves this function but not the calling test, which goes on after a
        // missing button.
        ASSERT_NE(b, nullptr) << key.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        pump();
    }
    QPlainTextEdit* field() const { return window->findChild<QPlainTextEdit*>(QStringLiteral("voicePanelField")); }
    // Types at the cursor without clearing the field, so repeated calls add to the text: 199
    // letters and then "b" make 200.
    void type(const QString& text) {
        field()->setFocus();
        QTest::keyClicks(field(), text);
        pump();
    }
    // Returns an empty string both when the line is missing and when it is hidden, so comparing
    // with "" means that no failure is shown.
    QString failureLine() const {
        auto* line = window->findChild<QWidget*>(QStringLiteral("voicePanelFailure"));
        if (!line || !line->isVisible()) return {};
        return line->findChild<QLabel*>()->text();
    }
    // Counts up from 0 to the first missing card and marks the chosen one with " *". One
    // comparison thus covers order, names and choice.
    QStringList cards() const {
        QStringList names;
        for (int i = 0;; ++i) {
            auto* card = button(QStringLiteral("voicePanelVoice-%1").arg(i));
            if (!card) return names;
            names.append(card->accessibleName() + (card->toggled().value_or(false) ? QStringLiteral(" *") : QString()));
        }
    }
    void shoot(const char* name) { EXPECT_TRUE(saveScreenshot(*window, QString::fromLatin1(name))); }
};

TEST(VoicePanelTest, VoicesReadByGenderInThePanelsLanguage) {
    PanelRig rig({1280, 800}, true, [](VoiceRig& v) {
        v.side.voices = QVariantList{voiceMap("f1", "Ana", "female", 500), voiceMap("m1", "Bruno", "male", 400),
                                     voiceMap("f2", "Clara", "female", 300), voiceMap("u1", "Robô", "", 200)};
    }, KivoStageForm::tabletWide, AppLocale::brazilianPortuguese());
    // Women are numbered because there are two, while the single man gets no number. A voice of
    // unknown gender shows its own name.
    EXPECT_EQ(rig.cards(), (QStringList{"Voz de mulher 1 *", "Voz de homem", "Voz de mulher 2", "Robô"}));
    EXPECT_EQ(rig.button("voicePanelChip")->accessibleName(), "Escolha a voz: Voz de mulher 1");
    EXPECT_EQ(rig.button("voicePanelPlay")->accessibleName(), "TOCAR A FRASE");
    EXPECT_FALSE(rig.button("voicePanelPlay")->isEnabled()) << "no text yet";
    rig.type("Boa noite, pessoal");
    EXPECT_TRUE(rig.button("voicePanelPlay")->isEnabled());
    rig.tap("voicePanelVoice-2");
    EXPECT_EQ(rig.cards().at(2), "Voz de mulher 2 *");
    EXPECT_EQ(rig.voice.composer->draft().voice->id, "f2");
    rig.shoot("kivo_voice_panel_voices");
}

TEST(VoicePanelTest, TheFieldHoldsTheTextLimit) {
    PanelRig rig;
    rig.type(QString(199, QLatin1Char('a')));
    auto* counter = rig.window->findChild<QLabel*>(QStringLiteral("voicePanelCounter"));
    EXPECT_EQ(counter->text(), "199/200");
    // Taken at 199 characters, one below the limit, as the colour to compare with.
    const QColor calm = counter->palette().color(QPalette::WindowText);
    rig.type(QStringLiteral("b"));
    EXPECT_EQ(counter->text(), "200/200");
    EXPECT_NE(counter->palette().color(QPalette::WindowText), calm) << "the warning colour at the limit";
    rig.type(QStringLiteral("c"));
    EXPECT_EQ(rig.field()->toPlainText(), QString(199, QLatin1Char('a')) + QLatin1Char('b')) << "a 201st is refused";
    EXPECT_EQ(rig.voice.composer->draft().text.size(), 200);
    ASSERT_TRUE(rig.field()->hasFocus());
    // A point 4 pixels above the panel's lower edge, which lies outside the text field.
    QTest::mouseClick(rig.panel, Qt::LeftButton, {}, QPoint(rig.panel->width() / 2, rig.panel->height() - 4));
    EXPECT_FALSE(rig.field()->hasFocus()) << "a tap outside the field takes the focus away";
}

TEST(VoicePanelTest, WithoutANativeSideTheBodyShowsTheNoVoiceView) {
    PanelRig rig({1280, 800}, false);
    EXPECT_EQ(rig.voice.composer->status(), VoiceComposerStatus::noVoice);
    auto* title = rig.window->findChild<QLabel*>(QStringLiteral("voicePanelNoVoiceTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->text(), "No Portuguese voice on this device");
    // Text alone does not enable the play button; a voice is needed as well.
    rig.type("Oi");
    EXPECT_FALSE(rig.button("voicePanelPlay")->isEnabled());
    // Without a handler the settings call fails, but that error stays silent. A failure reported
    // by the native side does show, as the next test checks.
    rig.tap("voicePanelSettings");
    EXPECT_EQ(rig.failureLine(), "") << "no settings reached, nothing shown";
    rig.shoot("kivo_voice_panel_no_voice");
}

TEST(VoicePanelTest, ASettingsFailureTakesTheFailureLineUntilTheyOpen) {
    // An empty list brings up the no-voice view, which offers the settings button.
    PanelRig rig({1280, 800}, true, [](VoiceRig& v) {
        v.side.voices = QVariantList{};
        v.side.settingsError = QStringLiteral("no_settings");
    });
    rig.tap("voicePanelSettings");
    EXPECT_EQ(rig.failureLine(), "Could not open voice settings");
    rig.voice.side.settingsError.reset();
    rig.tap("voicePanelSettings");
    EXPECT_EQ(rig.failureLine(), "");
}

TEST(VoicePanelTest, ReadingGeneratingAndTheFailureLine) {
    PanelRig rig({1280, 800}, true, [](VoiceRig& v) { v.side.listSilent = true; });
    EXPECT_EQ(rig.button("voicePanelChip")->accessibleName(), "Pick the voice: reading the voices");
    auto* reading = rig.window->findChild<QLabel*>(QStringLiteral("voicePanelReading"));
    ASSERT_NE(reading, nullptr);
    EXPECT_TRUE(reading->isVisible());
    rig.shoot("kivo_voice_panel_reading");
    // Switched back before the clock moves, so that reads started later get an answer.
    rig.voice.side.listSilent = false;
    rig.voice.jingles.sound.scheduler.advance(Millis(10000));
    rig.pump();
    EXPECT_EQ(rig.failureLine(), "The voice took too long to be ready") << "still reading, with the failure below";
    // Reaches the 20000 ms at which the channel's own list call gives up; the resume then asks for
    // the voices again.
    rig.voice.jingles.sound.scheduler.advance(Millis(10000));
    rig.voice.composer->handle(AppLifecycleState::resumed);
    rig.pump();

    PanelRig second;
    second.voice.side.synthSilent = true;
    second.type("Boa noite");
    second.tap("voicePanelPlay");
    EXPECT_EQ(second.button("voicePanelPlay")->accessibleName(), "MAKING THE VOICE");
    EXPECT_FALSE(second.button("voicePanelPlay")->isEnabled());
    second.shoot("kivo_voice_panel_generating");
    second.voice.jingles.sound.scheduler.advance(Millis(10000));
    second.pump();
    EXPECT_EQ(second.failureLine(), "The voice took too long to be ready");
    EXPECT_EQ(second.button("voicePanelPlay")->accessibleName(), "PLAY THE PHRASE");
    second.shoot("kivo_voice_panel_failure");
    // The text is still in the field after the failure, so another tap is enough to play it.
    second.voice.side.synthSilent = false;
    second.tap("voicePanelPlay");
    EXPECT_EQ(second.failureLine(), "") << "the next play clears it";
    EXPECT_EQ(second.voice.playing(), QStringList{"voz:temp:a"});
}

TEST(VoicePanelTest, KeptShowsUntilTheTextChanges) {
    PanelRig rig;
    rig.type("Bem-vindos");
    EXPECT_EQ(rig.button("voicePanelKeep")->accessibleName(), "Keep as a jingle");
    rig.tap("voicePanelKeep");
    EXPECT_EQ(rig.button("voicePanelKeep")->accessibleName(), "Kept as a jingle");
    EXPECT_EQ(rig.voice.jingles.library->snapshot().jingles().last().name(), "Bem-vindos");
    // The text becomes "Bem-vindos!", which is no longer the kept phrase, so the button offers
    // keeping again.
    rig.type("!");
    EXPECT_EQ(rig.button("voicePanelKeep")->accessibleName(), "Keep as a jingle");
}

TEST(VoicePanelTest, TheMenuPicksAVoiceAndCloses) {
    PanelRig rig;
    // A keyboard of 320 on an 800 high screen puts the panel in its compact form, which has the
    // chip that opens the menu.
    rig.inset = 320;
    rig.panel->relayout();
    ASSERT_TRUE(rig.button("voicePanelChip")->isVisible());
    rig.tap("voicePanelChip");
    auto* menu = rig.window->findChild<QWidget*>(QStringLiteral("voicePanelMenu"));
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->width(), 260);
    EXPECT_EQ(rig.button("voicePanelMenuEntry-0")->height(), 48);
    EXPECT_TRUE(rig.button("voicePanelMenuEntry-0")->toggled().value_or(false));
    rig.shoot("kivo_voice_panel_menu");
    // Growing back to the full body must close the open menu, since the chip it belongs to
    // disappears.
    rig.inset = 0;
    rig.panel->relayout();
    EXPECT_FALSE(menu->isVisible()) << "the full body has no chip, so no menu";
    rig.inset = 320;
    rig.panel->relayout();
    // The menu does not come back by itself with the compact form, so it is opened anew before the
    // second entry is picked.
    rig.tap("voicePanelChip");
    rig.tap("voicePanelMenuEntry-1");
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(rig.voice.composer->draft().voice->id, "m1");
    EXPECT_EQ(rig.button("voicePanelChip")->accessibleName(), "Pick the voice: Man's voice");
}

TEST(VoicePanelTest, SizesAndContentsByTheShortestSideAndTheKeyboard) {
    struct Case {
        QSize screen;
        int inset;
        KivoStageForm form;
        VoicePanel::Content content;
        int height;
        bool keep;
        const char* screenshot;
    };
    using C = VoicePanel::Content;
    // The same keyboard leaves 480 of 800 pixels but 380 of 700, which turns compact into
    // phoneKeyboard. The box may be taller than the free part: the phone gets 280 with 200 left.
    // On the 260 high screen it takes the full height and no more.
    const Case cases[] = {
        {{1280, 800}, 0, KivoStageForm::tabletWide, C::full, 400, true, nullptr},
        {{1280, 800}, 320, KivoStageForm::tabletWide, C::compact, 280, true, "kivo_voice_panel_tablet_keyboard"},
        {{1280, 700}, 320, KivoStageForm::tabletWide, C::phoneKeyboard, 180, false, nullptr},
        {{800, 400}, 0, KivoStageForm::phone, C::full, 319, true, "kivo_voice_panel_phone"},
        {{800, 400}, 200, KivoStageForm::phone, C::phoneKeyboard, 280, false, "kivo_voice_panel_phone_keyboard"},
        {{800, 260}, 120, KivoStageForm::phone, C::phoneKeyboard, 260, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 +%3").arg(c.screen.width()).arg(c.screen.height()).arg(c.inset).toStdString());
        PanelRig rig(c.screen, true, {}, c.form);
        // The rig starts with no inset, so the new value needs a relayout before anything is
        // measured.
        rig.inset = c.inset;
        rig.panel->relayout();
        rig.type("Boa noite");
        EXPECT_EQ(rig.panel->content(), c.content);
        EXPECT_EQ(rig.panel->boxSize().height(), c.height);
        EXPECT_LE(rig.panel->boxSize().width(), c.screen.width());
        // Keeping is left out in the phoneKeyboard form alone, whereas the chip appears in both
        // reduced forms.
        EXPECT_EQ(rig.button("voicePanelKeep")->isVisible(), c.keep);
        EXPECT_EQ(rig.button("voicePanelChip")->isVisible(), c.content != C::full);
        if (c.screenshot) rig.shoot(c.screenshot);
    }
}

TEST(VoicePanelTest, CloseAndLeavingCancelTheWork) {
    PanelRig rig;
    rig.voice.side.synthSilent = true;
    rig.type("Tchau");
    rig.tap("voicePanelPlay");
    ASSERT_EQ(rig.voice.composer->status(), VoiceComposerStatus::generating);
    rig.tap("voicePanelClose");
    EXPECT_EQ(rig.panels.panel(), nullptr);
    EXPECT_EQ(rig.voice.methods().last(), "cancel");
    // Passes the synthesis limit after the panel is gone, to show that the late end neither plays
    // nor leaves a phrase.
    rig.voice.jingles.sound.scheduler.advance(Millis(10000));
    rig.pump();
    EXPECT_TRUE(rig.voice.playing().isEmpty());
    EXPECT_EQ(rig.voice.composer->draft().last, std::nullopt);
}

TEST(VoicePanelTest, FailureTextsInTheThreeLanguages) {
    struct Case {
        AppLocale locale;
        const char* panic;
    };
    // No widget is passed for context, so the text follows the active locale, which is why each
    // round sets it first.
    for (const Case& c : {Case{AppLocale::english(), "The panic is fading out: the voice cannot play now"},
                          Case{AppLocale::spanish(), "El pánico está bajando: la voz no suena ahora"},
                          Case{AppLocale::brazilianPortuguese(), "O pânico está descendo: a voz não toca agora"}}) {
        syncActiveLocale(c.locale);
        EXPECT_EQ(voiceFailureText(nullptr, VoiceFailureReason::triggerPanic), QString::fromUtf8(c.panic));
        // Being busy and being cancelled have no text at all, so the failure line has nothing to
        // show for them.
        EXPECT_EQ(voiceFailureText(nullptr, VoiceFailureReason::busy), std::nullopt);
        EXPECT_EQ(voiceFailureText(nullptr, VoiceFailureReason::cancelled), std::nullopt);
    }
    // Back to English, because tests that run later in the same process compare English texts.
    syncActiveLocale(AppLocale::english());
}

}  // namespace
}  // namespace quorvalen
