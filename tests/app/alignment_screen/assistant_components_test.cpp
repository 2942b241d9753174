/*
 * Builds the assistant's small widgets inside a shown application window and checks their text,
 * colours and geometry as laid out. A case creates its widgets, adds them to the shared column and
 * calls settle() before it reads sizes or looks up children. Pressing the help button brings up a
 * sheet in the window rather than in the button, so the help tests find it through the window by
 * object name. Several cases also save a screenshot, and a failed save fails the test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "screens/ai_alignment/widgets/assistant/help_button.h"
#include "screens/ai_alignment/widgets/assistant/help_sheet.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/ai_alignment/widgets/assistant/section_header.h"
#include "screen_fixture.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {
namespace {

// The shown application hosting the widgets, and the help sheet open in it.
struct AssistantShown : ShownApp {
    using ShownApp::ShownApp;
    // A null result means that no sheet sits in the window's object tree. A sheet that has been
    // closed but not yet deleted can still be found, so the lookup alone does not tell whether one
    // is open.
    HelpSheet* openSheet() { return app.window().findChild<HelpSheet*>("help_sheet"); }
};

struct LocaleTexts {
    AppLocale locale;
    const char* moreDetails;
    const char* close;
};

TEST(HelpButtonTest, OpensTheSheetInTheLanguageAndClosesIt) {
    const LocaleTexts cases[] = {
        {AppLocale::english(), "More details", "Close"},
        {AppLocale::spanish(), "Más detalles", "Cerrar"},
        {AppLocale::brazilianPortuguese(), "Mais detalhes", "Fechar"},
    };
    for (const LocaleTexts& c : cases) {
        SCOPED_TRACE(c.locale.languageCode.toStdString());
        AssistantShown shown(c.locale);
        auto* button = new HelpButton("Ways", {"First.", "Second."}, "ways_help");
        shown.column->addWidget(button);
        shown.settle();
        EXPECT_EQ(button->objectName(), "ways_help");
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.moreDetails));
        ASSERT_EQ(shown.openSheet(), nullptr);

        QTest::mouseClick(button, Qt::LeftButton);
        shown.settle();
        HelpSheet* sheet = shown.openSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->findChild<QLabel*>("help_sheet_title")->text(), "Ways");
        QStringList texts;
        // The labels share one object name, and the texts are compared as a list, so both the
        // number and the order of the paragraphs count.
        for (QLabel* p : sheet->findChildren<QLabel*>("help_sheet_paragraph")) texts << p->text();
        EXPECT_EQ(texts, (QStringList{"First.", "Second."}));
        auto* close = sheet->findChild<QPushButton*>("help_sheet_close");
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->toolTip(), QString::fromUtf8(c.close));
        if (c.locale.languageCode == "en") EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_help_sheet"));

        // The sheet may be deleted while the events settle. QPointer turns null in that case, so
        // the check accepts a deleted sheet as well as one that still exists but reports itself
        // closed.
        QPointer<HelpSheet> closing = sheet;
        QTest::mouseClick(close, Qt::LeftButton);
        shown.settle();
        EXPECT_TRUE(!closing || !closing->isOpen());
    }
}

TEST(HelpButtonTest, ManyParagraphsScrollInsideTheHeightLimitOnTheBottomEdge) {
    AssistantShown shown(AppLocale::english(), {400, 700});
    QStringList paragraphs;
    for (int i = 0; i < 30; ++i)
        paragraphs << QStringLiteral("Paragraph %1 explains one more detail of the measurement at some length.").arg(i);
    auto* button = new HelpButton("Measuring", paragraphs);
    shown.column->addWidget(button);
    shown.settle();
    button->showHelpModal();
    shown.settle();
    HelpSheet* sheet = shown.openSheet();
    ASSERT_NE(sheet, nullptr);
    const QRect inWindow(sheet->mapTo(&shown.app.window(), QPoint(0, 0)), sheet->size());
    // The limit is 85 % of the window height: 0.85 * 700 = 595. With the next check this allows
    // only 594 or 595 px, so a sheet with too much text must fill the limit and not merely stay
    // under it.
    EXPECT_LE(sheet->height(), int(0.85 * 700));
    EXPECT_GT(sheet->height(), int(0.85 * 700) - 2);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the - 1 on the
    // window side.
    EXPECT_EQ(inWindow.bottom(), shown.app.window().height() - 1);
    EXPECT_GT(sheet->body()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(testing::saveScreenshot(shown.app.window(), "ai_help_sheet_scrolling"));

    AssistantShown few(AppLocale::english(), {400, 700});
    auto* small = new HelpButton("Short", {"One line."});
    few.column->addWidget(small);
    few.settle();
    small->showHelpModal();
    few.settle();
    ASSERT_NE(few.openSheet(), nullptr);
    EXPECT_LT(few.openSheet()->height(), 300);
    EXPECT_EQ(few.openSheet()->body()->verticalScrollBar()->maximum(), 0);
}

TEST(InfoChipTest, ToneGivesTheColourAndLongTextWraps) {
    AssistantShown shown;
    const QuorvalenTheme& colors = QuorvalenTheme::of(shown.host);
    const std::pair<InfoChipTone, QColor> tones[] = {
        {InfoChipTone::info, colors.info},
        {InfoChipTone::warning, colors.warning},
        {InfoChipTone::success, colors.success},
        {InfoChipTone::danger, colors.danger},
    };
    for (const auto& [tone, expected] : tones) {
        auto* chip = new InfoChip(LineIconKind::warning, "Check", tone);
        // Left alignment keeps the column from stretching the chip to its full width; without it
        // the width limit below would measure the column.
        shown.column->addWidget(chip, 0, Qt::AlignLeft);
        shown.settle();
        EXPECT_EQ(chip->color(), expected);
        EXPECT_EQ(chip->findChild<LineIcon*>()->color(), expected);
        // The pill takes only the width it needs.
        EXPECT_LT(chip->width(), 160);
    }
    auto* narrow = new QWidget;
    narrow->setFixedWidth(150);
    auto* narrowColumn = new QVBoxLayout(narrow);
    narrowColumn->setContentsMargins(0, 0, 0, 0);
    auto* wrapped = new InfoChip(LineIconKind::info, "A processor note that is far too long for one line", InfoChipTone::info,
                                 "wrapped_chip");
    narrowColumn->addWidget(wrapped);
    shown.column->addWidget(narrow);
    // The stretch takes the spare height; otherwise the layout could enlarge the chip and the
    // height check would say nothing about wrapping.
    shown.column->addStretch(1);
    shown.settle();
    EXPECT_LE(wrapped->width(), 150);
    EXPECT_GT(wrapped->height(), 2 * wrapped->fontMetrics().height());
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_info_chips"));
}

TEST(SectionHeaderTest, ShowsTheHelpOnlyWhenGiven) {
    AssistantShown shown;
    auto* plain = new SectionHeader("Tonal curve");
    auto* helped = new SectionHeader("Ways", new HelpButton("Ways", {"Each way is one band."}, "ways_help"));
    shown.column->addWidget(plain);
    shown.column->addWidget(helped);
    shown.column->addStretch(1);
    shown.settle();
    EXPECT_EQ(plain->title(), "Tonal curve");
    EXPECT_EQ(plain->help(), nullptr);
    // Searches the children too, so a button that was created but not reported by help() would be
    // noticed.
    EXPECT_TRUE(plain->findChildren<HelpButton*>().isEmpty());
    ASSERT_NE(helped->help(), nullptr);
    EXPECT_EQ(helped->help()->objectName(), "ways_help");
    // The help sits at the right end, the title takes the free width.
    EXPECT_EQ(helped->help()->geometry().right(), helped->width() - 1);
    EXPECT_TRUE(testing::saveScreenshot(shown.host, "ai_section_headers"));
}

}  // namespace
}  // namespace quorvalen
