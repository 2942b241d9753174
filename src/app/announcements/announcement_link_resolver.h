#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace quorvalen {

class Navigator;
namespace platform {
class UrlLauncher;
}

enum class AnnouncementLinkKind { none, internal, external, unsupported };

struct AnnouncementLinkAction {
    AnnouncementLinkKind kind = AnnouncementLinkKind::none;
    QString route;  // internal
    QUrl uri;       // external
};

// Where an announcement's link may lead: a few screens of the app, or an http(s) page in the
// system browser.
class AnnouncementLinkResolver {
public:
    static const QStringList& allowedRoutes();

    static AnnouncementLinkAction resolve(const std::optional<QString>& link);

    // Opens the screen (unless it is already the top page) or the page; false for anything else
    // or without a navigator or launcher.
    static QCoro::Task<bool> execute(AnnouncementLinkAction action, Navigator* navigator,
                                     std::shared_ptr<platform::UrlLauncher> launcher);
};

}  // namespace quorvalen
