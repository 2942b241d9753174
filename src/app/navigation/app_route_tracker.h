#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

#include "navigation/navigator_observer.h"

namespace quorvalen {

class Route;

// The routes on the navigator's stack, oldest first, for code that needs to know what is on show.
// Follows pops, removals and replacements, so the list stays the navigator's current stack.
class AppRouteTracker : public QObject, public NavigatorObserver {
    Q_OBJECT
public:
    void attached(Navigator* navigator) override;
    void detached(Navigator* navigator) override;
    void didPush(Route* route, Route* previous) override;
    void didPop(Route* route, Route* previous) override;
    void didRemove(Route* route, Route* previous) override;
    void didReplace(Route* newRoute, Route* oldRoute) override;
    void removeRoute(Route* route);

    // The newest page route with a name that is not blank; the name as stored.
    std::optional<QString> currentPageRouteName() const;
    bool hasActiveModalRoute() const;
    bool hasPage(const QString& name) const;
    // True while not attached; else whether the route is listed with no page above it.
    bool isPageOnShow(const Route* route) const;
    std::vector<Route*> routes() const;

signals:
    void changed();

private:
    Navigator* navigator_ = nullptr;
    std::vector<QPointer<Route>> routes_;
};

// The process-wide tracker.
AppRouteTracker& appRouteTracker();

}  // namespace quorvalen
