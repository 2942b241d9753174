/*
 * Checks the two steps from an announcement's link text to its effect: resolving it to a kind with
 * a target, then carrying that out. Screens go to the navigator and web pages to the launcher,
 * which is replaced here by a recorder so that no browser opens. The result of following a link
 * tells whether it led anywhere.
 */
#include <gtest/gtest.h>

#include "announcements/announcement_link_resolver.h"
#include "app/backend/backend_fixture.h"
#include "navigation/navigator.h"
#include "platform/url_launcher.h"
#include "support/app_harness.h"

namespace quorvalen {
namespace {

TEST(AnnouncementLinkTest, LinksResolveToAllowedScreensOrWebPages) {
    struct Case {
        std::optional<QString> link;
        AnnouncementLinkKind kind;
        const char* target;
    } cases[] = {
        {std::nullopt, AnnouncementLinkKind::none, ""},
        {QString("   "), AnnouncementLinkKind::none, ""},
        {QString("landing"), AnnouncementLinkKind::internal, "/landing"},
        {QString(" /sign-up "), AnnouncementLinkKind::internal, "/sign-up"},
        {QString("/"), AnnouncementLinkKind::internal, "/"},
        {QString("/landing?x=1"), AnnouncementLinkKind::unsupported, ""},
        {QString("/device-control"), AnnouncementLinkKind::unsupported, ""},
        {QString("mailto:team@example.com"), AnnouncementLinkKind::unsupported, ""},
        {QString("file:///etc/passwd"), AnnouncementLinkKind::unsupported, ""},
        {QString("HTTPS://Example.com/news"), AnnouncementLinkKind::external, "https://example.com/news"},
        {QString("http://example.com"), AnnouncementLinkKind::external, "http://example.com"},
    };
    for (const Case& c : cases) {
        const AnnouncementLinkAction action = AnnouncementLinkResolver::resolve(c.link);
        SCOPED_TRACE(c.link.value_or("(none)").toStdString());
        EXPECT_EQ(action.kind, c.kind);
        // The target is compared only for screens and web pages; for the other kinds the empty
        // text in the table is not checked.
        if (c.kind == AnnouncementLinkKind::internal) EXPECT_EQ(action.route, c.target);
        if (c.kind == AnnouncementLinkKind::external) EXPECT_EQ(action.uri.toString(), c.target);
    }
}

class RecordingLauncher : public platform::UrlLauncher {
public:
    QList<QUrl> launched;
    QCoro::Task<bool> launch(QUrl url, platform::LaunchMode) override {
        // Recorded before success is reported, so the list shows what was asked for even though
        // nothing opens.
        launched << url;
        co_return true;
    }
};

TEST(AnnouncementLinkTest, FollowingALinkOpensTheScreenOnceOrThePage) {
    testing::AppHarness app;
    ASSERT_TRUE(app.start());
    auto launcher = std::make_shared<RecordingLauncher>();
    Navigator& navigator = app.navigator();
    const auto follow = [&](const QString& link) {
        auto running = run(AnnouncementLinkResolver::execute(AnnouncementLinkResolver::resolve(link), &navigator, launcher));
        EXPECT_TRUE(running->done);
        // A task that ended without a value counts as a link not followed.
        return running->value.value_or(false);
    };
    EXPECT_TRUE(follow("/"));
    EXPECT_EQ(navigator.routeNames(), QStringList{"/"}) << "already on top: nothing pushed";
    EXPECT_TRUE(follow("landing"));
    EXPECT_EQ(navigator.routeNames(), (QStringList{"/", "/landing"}));
    EXPECT_TRUE(follow("https://example.com/a"));
    // The list holds this address alone, so the two screen links before it did not reach the
    // launcher.
    EXPECT_EQ(launcher->launched, QList<QUrl>{QUrl("https://example.com/a")});
    EXPECT_FALSE(follow("/device-control"));
    EXPECT_FALSE(follow(""));
    auto noNavigator = run(AnnouncementLinkResolver::execute(AnnouncementLinkResolver::resolve("/login"), nullptr, launcher));
    // The fallback is true here, so a missing value fails the check and false has to come from
    // execute() itself.
    EXPECT_FALSE(noNavigator->value.value_or(true));
}

}  // namespace
}  // namespace quorvalen
