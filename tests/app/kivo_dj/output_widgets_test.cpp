/*
 * Checks the widgets that show the output in use, and the slide that confirms playing on the
 * phone's speaker. For the first, an output is put into the state, the adapter notifies, and
 * labels and icons follow. For the second, drags, keys and direct calls move the slider's
 * progress, and callbacks count confirms and cancels. Windows must be exposed before clicks and
 * sizes can be relied on, and active before the keyboard focus can. A screenshot that cannot be
 * saved ends its test.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/widgets/kivo_output_chip.h"
#include "screens/kivo_dj/widgets/kivo_output_names.h"
#include "screens/kivo_dj/widgets/speaker_rehearsal_confirm.h"
#include "desk_window.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;

// The titles in the last test are matched to this order by position, so change both together.
const AppLocale kLanguages[] = {AppLocale::english(), AppLocale::spanish(), AppLocale::brazilianPortuguese()};

// Leaving the name out gives an output without one, which differs from an empty name; the first
// two Bluetooth cases below show that both end in a bare label.
ActiveAudioOutput outputOf(OutputKind kind, std::optional<QString> name = std::nullopt) {
    ActiveAudioOutput output;
    output.kind = kind;
    output.name = std::move(name);
    return output;
}

// The desk's output reading over its two sources, as the desk builds it.
struct ReadingRig {
    ListenableValue<HeardPositionReading> heard;
    ListenableValue<KivoOutputState> state;
    // Declared last because it is built from the two values above and must be destroyed before
    // them.
    KivoOutputReadingAdapter adapter{heard, state};
    // Swaps the output and leaves the rest of the state alone, so mode and cue need not fit the
    // device shown. setValue then sets off the adapter's notification.
    void show(const ActiveAudioOutput& output) {
        KivoOutputState next = state.value();
        next.output = output;
        state.setValue(next);
    }
};

TEST(KivoOutputNames, LabelsAndIconsOfEveryKind) {
    const AppLocalizations& en = lookupAppLocalizations(AppLocale::english());
    const AppLocalizations& es = lookupAppLocalizations(AppLocale::spanish());
    const AppLocalizations& pt = lookupAppLocalizations(AppLocale::brazilianPortuguese());
    struct Case {
        ActiveAudioOutput output;
        LineIconKind icon;
        const char* en;
        const char* es;
        const char* pt;
    };
    // Bluetooth, USB and other outputs add the device's name when there is one; cable and speaker
    // leave it out even when given. The three Bluetooth kinds share one icon and one word.
    const Case cases[] = {
        {outputOf(OutputKind::bluetoothMusic), LineIconKind::bluetooth, "Bluetooth", "Bluetooth", "Bluetooth"},
        {outputOf(OutputKind::bluetoothLe, ""), LineIconKind::bluetooth, "Bluetooth", "Bluetooth", "Bluetooth"},
        {outputOf(OutputKind::bluetoothCall, "Caixa JBL"), LineIconKind::bluetooth, "Bluetooth: Caixa JBL",
         "Bluetooth: Caixa JBL", "Bluetooth: Caixa JBL"},
        {outputOf(OutputKind::cable, "Headphones"), LineIconKind::cable, "Cable", "Cable", "Cabo"},
        {outputOf(OutputKind::usbInterface, "Scarlett 2i2"), LineIconKind::usb, "USB interface: Scarlett 2i2",
         "Interfaz USB: Scarlett 2i2", "Interface USB: Scarlett 2i2"},
        {outputOf(OutputKind::speaker, "Built-in speaker"), LineIconKind::phone, "Phone speaker",
         "Altavoz del celular", "Alto-falante do celular"},
        {outputOf(OutputKind::other, "HDMI"), LineIconKind::speaker, "Other output: HDMI", "Otra salida: HDMI",
         "Outra saída: HDMI"},
        {outputOf(OutputKind::unknown), LineIconKind::helpCircle, "Unknown output", "Salida desconocida",
         "Saída desconhecida"},
    };
    for (const Case& c : cases) {
        const std::string kind = toString(c.output.kind).toStdString();
        EXPECT_EQ(kivoOutputKindIcon(c.output.kind), c.icon) << kind;
        // Compared as UTF-8 bytes, so the accented labels match the literals of the table.
        EXPECT_EQ(kivoOutputLabel(en, c.output).toStdString(), c.en) << kind;
        EXPECT_EQ(kivoOutputLabel(es, c.output).toStdString(), c.es) << kind;
        EXPECT_EQ(kivoOutputLabel(pt, c.output).toStdString(), c.pt) << kind;
    }
}

TEST(KivoOutputChip, FollowsTheReadingTapsAndIsOneButton) {
    // The reading outlives the window: the chips let go of it when they close.
    ReadingRig rig;
    auto window = deskWindow(360, 200, AppLocale::english());
    rig.show(outputOf(OutputKind::bluetoothMusic, "Caixa JBL"));
    // Both chips count into chipTaps, so a click on each makes 2. The block counts apart, which
    // shows that the key press reaches it alone.
    int chipTaps = 0, blockTaps = 0;
    // The layout makes the window the parent of what is added, so the widgets made with new are
    // deleted with the window.
    auto* column = new QVBoxLayout(window.get());
    auto* chip = new KivoOutputChip(rig.adapter, false, [&] { ++chipTaps; }, kivoOutputTextStyle(window.get()));
    auto* iconChip = new KivoOutputChip(rig.adapter, true, [&] { ++chipTaps; }, kivoOutputTextStyle(window.get()));
    auto* block = new KivoOutputStatusBlock(rig.adapter, [&] { ++blockTaps; });
    column->addWidget(chip, 0, Qt::AlignLeft);
    column->addWidget(iconChip, 0, Qt::AlignLeft);
    column->addWidget(block);
    column->addStretch();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_EQ(chip->label().toStdString(), "Bluetooth: Caixa JBL");
    EXPECT_EQ(chip->accessibleName().toStdString(), "Bluetooth: Caixa JBL");
    EXPECT_EQ(block->accessibleName().toStdString(), "Output in use: Bluetooth: Caixa JBL");
    // A screen reader must meet one button, so the chip's icon and label may not appear as
    // children of their own.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chip)->role(), QAccessible::Button);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chip)->childCount(), 0) << "inner parts are not announced";
    // The tap area stays at least 48 by 48 even without a label to widen it.
    EXPECT_GE(iconChip->height(), 48);
    EXPECT_GE(iconChip->width(), 48);
    EXPECT_LT(iconChip->width(), chip->width()) << "the icon-only chip has no label";

    QTest::mouseClick(chip, Qt::LeftButton);
    QTest::mouseClick(iconChip, Qt::LeftButton);
    // The key goes to the widget with the focus; this covers the keyboard's way, as the clicks
    // above cover the pointer's.
    block->setFocus();
    QTest::keyClick(block, Qt::Key_Return);
    EXPECT_EQ(chipTaps, 2);
    EXPECT_EQ(blockTaps, 1);

    rig.show(outputOf(OutputKind::speaker, "Built-in speaker"));
    EXPECT_EQ(chip->label().toStdString(), "Phone speaker") << "rebuilt on the notification";
    EXPECT_EQ(chip->icon(), LineIconKind::phone);
    EXPECT_EQ(block->accessibleName().toStdString(), "Output in use: Phone speaker");

    // The label is far wider than 140 pixels. Pending layout events run before the picture, which
    // is where the cut text can be seen; no assertion reads it.
    rig.show(outputOf(OutputKind::usbInterface, "A very long interface name that cannot fit the chip at all"));
    chip->setFixedWidth(140);
    QApplication::processEvents();
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_output_chip_cut"));
}

TEST(KivoOutputChip, EveryKindInTheThreeLanguages) {
    const ActiveAudioOutput outputs[] = {
        outputOf(OutputKind::bluetoothMusic, "Caixa JBL"), outputOf(OutputKind::cable, "Headphones"),
        outputOf(OutputKind::usbInterface, "Scarlett 2i2"), outputOf(OutputKind::speaker),
        outputOf(OutputKind::other), outputOf(OutputKind::unknown)};
    for (const AppLocale& locale : kLanguages) {
        std::vector<std::unique_ptr<ReadingRig>> rigs;  // outlives the window, whose widgets listen to them
        auto window = deskWindow(560, 470, locale);
        auto* grid = new QGridLayout(window.get());
        int row = 0;
        for (const ActiveAudioOutput& output : outputs) {
            // Held by pointer, so that a rig keeps its address while the vector grows: its adapter
            // is tied to its own members, and the widgets listen to that adapter.
            rigs.push_back(std::make_unique<ReadingRig>());
            rigs.back()->show(output);
            grid->addWidget(new KivoOutputChip(rigs.back()->adapter, false, {}, kivoOutputTextStyle(window.get())), row,
                            0, Qt::AlignLeft);
            grid->addWidget(new KivoOutputChip(rigs.back()->adapter, true, {}, kivoOutputTextStyle(window.get())), row,
                            1);
            grid->addWidget(new KivoOutputStatusBlock(rigs.back()->adapter, {}), row, 2);
            ++row;
        }
        // Spare width goes to the status block, leaving the chips' columns to the size of their
        // content.
        grid->setColumnStretch(2, 1);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The chips are found by object name, so a rename in the widget has to be made here too.
        for (auto* chip : window->findChildren<KivoOutputChip*>(QStringLiteral("kivoOutputChip")))
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << "a roomy chip shows its whole label";
        ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_output_chips_" + locale.languageCode));
    }
}

TEST(KivoOutputFaces, WidthLabelAndBothFacesOpenTheStatusPanel) {
    ReadingRig rig;
    auto window = deskWindow(300, 120, AppLocale::english());
    window->show();
    int opened = 0;
    // Set before the faces are made, because their label, icon and width are worked out from the
    // reading at that moment.
    rig.show(outputOf(OutputKind::bluetoothMusic, "A"));
    KivoTopBarItemFaces faces = kivoOutputFaces(rig.adapter, window.get(), [&] { ++opened; });
    EXPECT_EQ(faces.label.toStdString(), "Bluetooth: A");
    EXPECT_EQ(faces.icon, LineIconKind::bluetooth);
    const TextStyle style = kivoOutputTextStyle(window.get());
    EXPECT_EQ(style.size, 16);
    EXPECT_EQ(style.weight, 700);
    const int textWidth = kivoOutputTextWidth(faces.label, style, window.get());
    // One pixel of slack allows for rounding between the two measurements.
    EXPECT_GE(textWidth, QFontMetrics(style.font(window->font())).horizontalAdvance(faces.label) - 1);
    // A label 60 pixels wide would give 12 + 24 + 8 + 60 + 12 = 116.
    EXPECT_EQ(faces.textWidth, 12 + 24 + 8 + textWidth + 12) << "icon, label, the gap and the padding";

    auto* row = new QHBoxLayout(window.get());
    // The faces come from factories that take a parent. Both call the same callback, hence the
    // count of 2 below.
    QWidget* text = faces.textFace(window.get());
    QWidget* icon = faces.iconFace(window.get());
    row->addWidget(text);
    row->addWidget(icon);
    QApplication::processEvents();
    ASSERT_NE(qobject_cast<KivoOutputChip*>(icon), nullptr);
    EXPECT_TRUE(qobject_cast<KivoOutputChip*>(icon)->iconOnly());
    EXPECT_FALSE(qobject_cast<KivoOutputChip*>(text)->iconOnly());
    QTest::mouseClick(text, Qt::LeftButton);
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_EQ(opened, 2);
    // The box's width may have a fraction while a size hint is whole, so it is rounded up before
    // comparing.
    EXPECT_LE(text->sizeHint().width(), int(std::ceil(faces.textWidth))) << "the chip's label fits its box";

}

// A window with the confirm card over some deck content. The callbacks capture this, so a rig must
// stay where it was built.
struct RehearsalRig {
    explicit RehearsalRig(const AppLocale& locale, int width = 420, int height = 640)
        : window(deskWindow(width, height, locale)) {
        auto* content = new QLabel("DECK A   ▶   DECK B", window.get());
        content->setStyleSheet("color: white; font-size: 28px; font-weight: 900;");
        content->setGeometry(20, 40, width - 40, 60);
        confirm = new SpeakerRehearsalConfirm([this] { ++confirms; }, [this] { ++cancels; }, window.get());
        window->show();
        // EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        slider = confirm->findChild<QWidget*>("speakerRehearsalSlide");
    }
    // A drag across the slider by dx, starting at its knob.
    void drag(int dx, bool release = true) {
        // 24 is half of the 48 that travel() leaves out of the slider's width. Starting there, a
        // drag by dx should bring the progress to dx / travel.
        const QPoint start(24, slider->height() / 2);
        QTest::mousePress(slider, Qt::LeftButton, {}, start);
        // Halfway first, then the full distance: progress must follow the pointer's place, and a
        // slider adding up both distances would land at 1.5 dx.
        QTest::mouseMove(slider, start + QPoint(dx / 2, 0));
        QTest::mouseMove(slider, start + QPoint(dx, 0));
        // Without the release the button stays down, so that a slide can be looked at midway; the
        // caller then has to release it.
        if (release) QTest::mouseRelease(slider, Qt::LeftButton, {}, start + QPoint(dx, 0));
    }
    std::unique_ptr<QWidget> window;
    SpeakerRehearsalConfirm* confirm = nullptr;
    QWidget* slider = nullptr;
    int confirms = 0;
    int cancels = 0;
};

// One card serves the whole test, so the order counts: the slides that must fail come first,
// because a confirmed card ignores drags.
TEST(SpeakerRehearsalConfirm, OnlyASlideToTheEndConfirmsAndOnlyOnce) {
    RehearsalRig rig(AppLocale::english());
    ASSERT_NE(rig.slider, nullptr);
    const int travel = rig.confirm->travel();
    EXPECT_EQ(travel, rig.slider->width() - 48);
    EXPECT_LE(rig.confirm->findChild<QWidget*>("speakerRehearsalCard")->width(), 360);

    rig.drag(travel / 2, false);
    // The drag is cut to whole pixels, hence the tolerance: a travel of 301 gives 150, or about
    // 0.498.
    EXPECT_NEAR(rig.confirm->progress(), 0.5, 0.01);
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_speaker_rehearsal_mid_slide_en"));
    QTest::mouseMove(rig.slider, QPoint(24 + travel / 4, 24));
    EXPECT_NEAR(rig.confirm->progress(), 0.25, 0.01) << "dragging back lowers it";
    QTest::mouseMove(rig.slider, QPoint(-400, 24));
    EXPECT_EQ(rig.confirm->progress(), 0) << "never before the start";
    QTest::mouseMove(rig.slider, QPoint(2000, 24));
    EXPECT_EQ(rig.confirm->progress(), 1) << "never past the end";
    // The pointer goes back to the middle before the release, since letting go at the end would
    // confirm.
    QTest::mouseMove(rig.slider, QPoint(24 + travel / 2, 24));
    QTest::mouseRelease(rig.slider, Qt::LeftButton, {}, QPoint(24 + travel / 2, 24));
    EXPECT_EQ(rig.confirm->progress(), 0) << "a short slide snaps back";
    EXPECT_EQ(rig.confirms, 0);

    // The drag methods are called directly, as mouse positions in whole pixels may miss 94 or 95 %
    // of the travel.
    rig.confirm->dragUpdate(0.94 * travel);
    rig.confirm->dragEnd();
    EXPECT_EQ(rig.confirm->progress(), 0);
    EXPECT_EQ(rig.confirms, 0) << "94 % confirms nothing";
    // Ending a drag at this distance confirms, as the next test shows, so it is the cancel that
    // prevents it here.
    rig.confirm->dragUpdate(0.95 * travel);
    rig.confirm->dragCancel();
    EXPECT_EQ(rig.confirm->progress(), 0) << "a cancelled drag returns";
    EXPECT_EQ(rig.confirms, 0);

    rig.drag(travel);
    EXPECT_EQ(rig.confirms, 1) << "a slide to the end confirms";
    EXPECT_TRUE(rig.confirm->done());
    rig.drag(-travel);
    rig.drag(travel);
    EXPECT_EQ(rig.confirm->progress(), 1) << "after the confirm, drags change nothing";
    EXPECT_EQ(rig.confirms, 1);

    // The cancel button still reports its click after a confirm.
    QTest::mouseClick(rig.confirm->findChild<QPushButton*>("speakerRehearsalCancel"), Qt::LeftButton);
    EXPECT_EQ(rig.cancels, 1);
}

TEST(SpeakerRehearsalConfirm, ExactlyNinetyFivePercentConfirms) {
    RehearsalRig rig(AppLocale::english());
    // The limit itself is enough, while 0.94 in the test above is not.
    rig.confirm->dragUpdate(0.95 * rig.confirm->travel());
    rig.confirm->dragEnd();
    EXPECT_EQ(rig.confirms, 1);
}

TEST(SpeakerRehearsalConfirm, ACardWithNoTravelIgnoresDrags) {
    RehearsalRig rig(AppLocale::english(), 60, 640);
    // 40 less 48 gives a travel of -8. Distance divided by travel would mean nothing there, so
    // progress has to stay at 0 however far the drag goes.
    rig.slider->setFixedWidth(40);
    ASSERT_LE(rig.confirm->travel(), 0);
    rig.drag(200);
    rig.confirm->dragUpdate(500);
    EXPECT_EQ(rig.confirm->progress(), 0);
    EXPECT_EQ(rig.confirms, 0);
}

// The keyboard's way: the slider holds the focus when the card comes up; Enter, Return or Space
// confirms once, as a full slide; other keys and a repeated key do nothing.
TEST(SpeakerRehearsalConfirm, TheFocusedSliderConfirmsFromTheKeyboard) {
    struct Case {
        Qt::Key key;
        int confirms;
    };
    for (const Case c : {Case{Qt::Key_Return, 1}, Case{Qt::Key_Enter, 1}, Case{Qt::Key_Space, 1}, Case{Qt::Key_Right, 0},
                         Case{Qt::Key_A, 0}}) {
        SCOPED_TRACE(int(c.key));
        RehearsalRig rig(AppLocale::english());
        // The keyboard focus belongs to the active window, so the activation is awaited before the
        // focus is checked.
        rig.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
        EXPECT_EQ(QApplication::focusWidget(), rig.slider);
        if (c.confirms) ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_speaker_rehearsal_focused"));
        QTest::keyClick(rig.slider, c.key);
        EXPECT_EQ(rig.confirms, c.confirms);
        EXPECT_EQ(rig.confirm->progress(), c.confirms ? 1.0 : 0.0);
        // A confirming key finds the card done on its second press, so the count stays at 1; for
        // the others it stays at 0.
        QTest::keyClick(rig.slider, c.key);
        EXPECT_EQ(rig.confirms, c.confirms) << "once";
        EXPECT_EQ(rig.cancels, 0);
    }
    RehearsalRig rig(AppLocale::brazilianPortuguese());
    EXPECT_EQ(rig.slider->accessibleDescription(), QStringLiteral("Ou pressione Enter"));
}

TEST(SpeakerRehearsalConfirm, TextsAtRestInTheThreeLanguagesAndScrollingWhenShort) {
    const char* titles[] = {"It will play on the phone's speaker", "Va a sonar en el altavoz del celular",
                            "Vai tocar no alto-falante do celular"};
    int i = 0;
    for (const AppLocale& locale : kLanguages) {
        RehearsalRig rig(locale);
        EXPECT_EQ(rig.confirm->findChild<QLabel*>("speakerRehearsalTitle")->text().toStdString(), titles[i++]);
        EXPECT_EQ(rig.confirm->geometry(), rig.window->rect()) << "laid over the whole content";
        ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_speaker_rehearsal_rest_" + locale.languageCode));
        // Held at about 60 %, because a release short of 95 % would snap the knob back before the
        // picture. The release afterwards ends the drag before the next language.
        rig.drag(int(rig.confirm->travel() * 0.6), false);
        ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_speaker_rehearsal_mid_slide_" + locale.languageCode));
        QTest::mouseRelease(rig.slider, Qt::LeftButton);
    }
    // 220 high instead of 640, so the card cannot fit; a scroll bar maximum above 0 means that the
    // rest can be reached.
    RehearsalRig shortRig(AppLocale::brazilianPortuguese(), 420, 220);
    auto* scroll = shortRig.confirm->findChild<QScrollArea*>("speakerRehearsalScroll");
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "short of height, the card scrolls";
    ASSERT_TRUE(testing::saveScreenshot(*shortRig.window, "kivo_speaker_rehearsal_short"));
}

}  // namespace
}  // namespace quorvalen
