/*
 * Mirrors a navigator's stack from its observer callbacks and answers questions about what is on
 * show. The list holds guarded pointers, so a route deleted elsewhere reads as null and the
 * queries pass over it. didPush, didPop, didRemove and didReplace emit changed once the list is up
 * to date.
 */
#include "navigation/app_route_tracker.h"

#include <algorithm>

#include "navigation/route.h"

namespace quorvalen {

// Starts from an empty list and emits nothing; routes already on the navigator are not read, so
// attach before the first push.
void AppRouteTracker::attached(Navigator* navigator) {
    navigator_ = navigator;
    routes_.clear();
}

void AppRouteTracker::detached(Navigator* navigator) {
    // A navigator that is no longer the current one must not clear its successor's routes.
    if (navigator_ != navigator) return;
    navigator_ = nullptr;
    routes_.clear();
    emit changed();
}

void AppRouteTracker::didPush(Route* route, Route*) {
    // Drops an earlier entry of the same route, so it is listed once, along with entries whose
    // route is gone.
    std::erase_if(routes_, [route](const QPointer<Route>& r) { return r == route || r.isNull(); });
    routes_.emplace_back(route);
    emit changed();
}

void AppRouteTracker::didPop(Route* route, Route*) {
    removeRoute(route);
    emit changed();
}

void AppRouteTracker::didRemove(Route* route, Route*) {
    removeRoute(route);
    emit changed();
}

// The new route takes the old one's position; if the old one is not listed, it goes on top.
void AppRouteTracker::didReplace(Route* newRoute, Route* oldRoute) {
    auto it = std::find(routes_.begin(), routes_.end(), oldRoute);
    if (it != routes_.end()) *it = newRoute;
    else routes_.emplace_back(newRoute);
    emit changed();
}

// Emits nothing itself; didPop and didRemove do so afterwards.
void AppRouteTracker::removeRoute(Route* route) {
    std::erase_if(routes_, [route](const QPointer<Route>& r) { return r == route || r.isNull(); });
}

std::optional<QString> AppRouteTracker::currentPageRouteName() const {
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        const Route* route = it->data();
        if (route && route->isPage() && !route->name().trimmed().isEmpty()) return route->name();
    }
    return std::nullopt;
}

// Only the top entry counts, so a popup with a page above it does not.
bool AppRouteTracker::hasActiveModalRoute() const {
    return !routes_.empty() && routes_.back() && routes_.back()->isPopup();
}

bool AppRouteTracker::hasPage(const QString& name) const {
    return std::any_of(routes_.begin(), routes_.end(),
                       [&](const QPointer<Route>& r) { return r && r->isPage() && r->name() == name; });
}

// Popups above do not cover a page: in [A, popup] A is on show, in [A, B] it is not.
bool AppRouteTracker::isPageOnShow(const Route* route) const {
    if (!navigator_) return true;
    auto it = std::find(routes_.begin(), routes_.end(), route);
    if (it == routes_.end()) return false;
    return std::none_of(it + 1, routes_.end(), [](const QPointer<Route>& r) { return r && r->isPage(); });
}

std::vector<Route*> AppRouteTracker::routes() const {
    std::vector<Route*> out;
    for (const auto& r : routes_)
        if (r) out.push_back(r.data());
    return out;
}

AppRouteTracker& appRouteTracker() {
    // Never deleted, so it stays usable for objects destroyed at exit.
    static AppRouteTracker* tracker = new AppRouteTracker;
    return *tracker;
}

}  // namespace quorvalen
