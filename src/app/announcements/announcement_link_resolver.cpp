/*
 * Sorts an announcement's link into none, internal, external or unsupported, then opens it.
 * resolve only classifies and has no side effects; execute carries out the result. execute does
 * not check the route or address again, so its actions should come from resolve.
 */
#include "announcements/announcement_link_resolver.h"

#include <QRegularExpression>

#include "navigation/navigator.h"
#include "platform/url_launcher.h"

namespace quorvalen {

// Compared exactly and with case, so "/Login" or "/login?x=1" is not among them.
const QStringList& AnnouncementLinkResolver::allowedRoutes() {
    static const QStringList routes{"/", "/landing", "/login", "/settings", "/sign-up"};
    return routes;
}

AnnouncementLinkAction AnnouncementLinkResolver::resolve(const std::optional<QString>& link) {
    const QString text = link ? link->trimmed() : QString();
    if (text.isEmpty()) return {};
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    // Text with a scheme is settled in this branch and is not tried as a route: "mailto:" ends as
    // unsupported.
    if (scheme.match(text).hasMatch()) {
        const QUrl uri(text, QUrl::StrictMode);
        const QString name = uri.scheme().toLower();
        if (uri.isValid() && (name == "http" || name == "https")) return {AnnouncementLinkKind::external, {}, uri};
        return {AnnouncementLinkKind::unsupported, {}, {}};
    }
    // The leading slash is optional in a link: "settings" and "/settings" lead to the same screen.
    const QString route = text.startsWith('/') ? text : "/" + text;
    if (allowedRoutes().contains(route)) return {AnnouncementLinkKind::internal, route, {}};
    return {AnnouncementLinkKind::unsupported, {}, {}};
}

// The action and launcher are taken by value so that the coroutine holds them while it waits.
QCoro::Task<bool> AnnouncementLinkResolver::execute(AnnouncementLinkAction action, Navigator* navigator,
                                                    std::shared_ptr<platform::UrlLauncher> launcher) {
    switch (action.kind) {
        case AnnouncementLinkKind::internal: {
            if (!navigator) co_return false;
            const Route* page = navigator->currentPage();
            // Avoids stacking the same screen twice; the result is true either way, since the
            // screen is on top.
            if (!page || page->name() != action.route) navigator->pushNamed(action.route);
            co_return true;
        }
        case AnnouncementLinkKind::external:
            if (!launcher) co_return false;
            co_return co_await launcher->launch(action.uri, platform::LaunchMode::externalApplication);
        case AnnouncementLinkKind::none:
        case AnnouncementLinkKind::unsupported:
            break;
    }
    co_return false;
}

}  // namespace quorvalen
