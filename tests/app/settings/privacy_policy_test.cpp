/*
 * Opens the privacy policy page in three languages and checks its title, the order of its parts
 * and that it is plain text, then checks that a small window can scroll to its end. The expected
 * texts sit in one table, and the page is pushed afresh for each language after the locale is set.
 */
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "screens/privacy/privacy_policy_screen.h"
#include "settings_fixture.h"
#include "support/screenshots.h"
#include "widgets/branded_surface_card.h"

namespace quorvalen::testing {
namespace {

class PrivacyPolicyTest : public SettingsFixture {
protected:
    void SetUp() override { start(); }
};

TEST_F(PrivacyPolicyTest, TheStatementFollowsTheOutlineInEachLanguage) {
    struct Case {
        AppLocale locale;
        const char* name;
        QString title;
        QStringList headings;
        // The starts of two closing lines: the first belongs to the third line from the end, the
        // second to the last line.
        QStringList lineStarts;
    };
    const Case cases[] = {
        {AppLocale::english(), "en", "Privacy Policy",
         {"Privacy Policy — Quorvalen", "What we keep", "Who receives the data", "Deleting your account"},
         {"Questions or requests: ", "Full policy: "}},
        {AppLocale::spanish(), "es", "Política de Privacidad",
         {"Política de Privacidad — Quorvalen", "Qué guardamos", "Quién recibe los datos", "Eliminar la cuenta"},
         {"Dudas o solicitudes: ", "Política completa: "}},
        {AppLocale::brazilianPortuguese(), "pt", "Política de Privacidade",
         {"Política de Privacidade — Quorvalen", "O que guardamos", "Quem recebe os dados", "Excluir a conta"},
         {"Dúvidas ou pedidos: ", "Política completa: "}},
    };
    for (const Case& c : cases) {
        // The locale is set and given time to spread before the page is pushed, so the page is
        // built in that language.
        app->scope().locale().setLocale(c.locale);
        settle(2);
        app->navigator().pushNamed("/privacy-policy");
        settle();
        auto* page = qobject_cast<PrivacyPolicyScreen*>(app->navigator().currentRoute()->content());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->findChild<BrandedSurfaceCard*>("privacy_policy_card")->title(), c.title);
        const QStringList lines = page->statement().split('\n');
        // Headings stand on lines of their own, in order, each after a blank line.
        int at = -1;
        for (const QString& heading : c.headings) {
            const int found = int(lines.indexOf(heading));
            // A missing heading gives -1, which fails even for the first one because the position
            // starts at -1.
            EXPECT_GT(found, at) << heading.toStdString();
            if (found > 0) EXPECT_TRUE(lines.at(found - 1).isEmpty()) << heading.toStdString();
            at = found;
        }
        int recipients = 0;
        for (const QString& line : lines) recipients += line.startsWith(QStringLiteral("• ")) ? 1 : 0;
        EXPECT_EQ(recipients, 7) << c.name;  // two kept items, five recipients
        EXPECT_TRUE(lines.at(lines.size() - 3).startsWith(c.lineStarts[0])) << c.name;
        EXPECT_TRUE(lines.last().startsWith(c.lineStarts[1])) << c.name;
        // Plain text: nothing in it is a link.
        auto* text = page->findChild<QLabel*>("privacy_policy_placeholder");
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(text->text().contains("<a "));
        EXPECT_EQ(text->textInteractionFlags(), Qt::NoTextInteraction);
        saveScreenshot(app->window(), QStringLiteral("privacy_policy_%1").arg(c.name));
        // Takes the page off again so that the next language opens a new one and not a second page
        // on top.
        app->navigator().pop();
        settle();
    }
}

TEST_F(PrivacyPolicyTest, TheWholeStatementScrollsOnASmallWindow) {
    app->window().resize(640, 480);
    app->navigator().pushNamed("/privacy-policy");
    settle();
    auto* scroll = find<QScrollArea>("privacy_policy_scroll");
    ASSERT_NE(scroll, nullptr);
    // A maximum above zero means the content is taller than the viewport; without that, scrolling
    // to the end would prove nothing.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle(2);
    const QWidget* text = find("privacy_policy_placeholder");
    // The label's bottom edge in viewport coordinates. After scrolling to the maximum it must not
    // lie below the viewport, or the last lines would stay out of reach.
    const QPoint bottom = text->mapTo(scroll->viewport(), QPoint(0, text->height()));
    EXPECT_LE(bottom.y(), scroll->viewport()->height());
}

}  // namespace
}  // namespace quorvalen::testing
