/*
 * Passes a navigator's stack changes on to the screens subscribed to the page routes involved.
 * Subscriptions are keyed by route address, so an entry must go when its route leaves the stack.
 */
#include "navigation/route_observer.h"

#include <algorithm>

#include "navigation/route.h"

namespace quorvalen {

void RouteObserver::subscribe(RouteAware* aware, Route* route) {
    if (!route || !route->isPage()) return;
    auto& list = subscribers_[route];
    // A repeated subscription returns here, so didPush() is not called again.
    if (std::find(list.begin(), list.end(), aware) != list.end()) return;
    list.push_back(aware);
    aware->didPush();
}

void RouteObserver::unsubscribe(RouteAware* aware) {
    // The same screen may be listed under several routes, so the whole map is walked.
    for (auto it = subscribers_.begin(); it != subscribers_.end();) {
        std::erase(it->second, aware);
        it = it->second.empty() ? subscribers_.erase(it) : std::next(it);
    }
}

// Returns a copy, so a callback can subscribe or unsubscribe without invalidating the caller's
// loop.
std::vector<RouteAware*> RouteObserver::subscribersOf(Route* route) const {
    auto it = subscribers_.find(route);
    return it == subscribers_.end() ? std::vector<RouteAware*>{} : it->second;
}

void RouteObserver::detached(Navigator*) { subscribers_.clear(); }

void RouteObserver::didPush(Route* route, Route* previous) {
    if (!route->isPage() || !previous || !previous->isPage()) return;
    for (RouteAware* aware : subscribersOf(previous)) aware->didPushNext();
}

void RouteObserver::didPop(Route* route, Route* previous) {
    if (!route->isPage()) return;
    for (RouteAware* aware : subscribersOf(route)) aware->didPop();
    // Dropped only after the didPop() calls, which need the list.
    subscribers_.erase(route);
    if (previous && previous->isPage())
        for (RouteAware* aware : subscribersOf(previous)) aware->didPopNext();
}

void RouteObserver::didRemove(Route* route, Route*) { subscribers_.erase(route); }

void RouteObserver::didReplace(Route*, Route* oldRoute) { subscribers_.erase(oldRoute); }

RouteObserver& appRouteObserver() {
    static RouteObserver observer;
    return observer;
}

}  // namespace quorvalen
