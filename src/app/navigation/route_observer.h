#pragma once

#include <map>
#include <vector>

#include "navigation/navigator_observer.h"

namespace quorvalen {

class Route;

// A screen that wants to know when its page is covered or uncovered by another page.
class RouteAware {
public:
    virtual ~RouteAware() = default;
    virtual void didPush() {}
    virtual void didPop() {}
    // Another page was pushed over this one.
    virtual void didPushNext() {}
    // The page over this one was popped.
    virtual void didPopNext() {}
};

// Tells subscribed screens about their page route; popups are not counted.
class RouteObserver : public NavigatorObserver {
public:
    // Subscribing calls didPush() at once, as the route is on the stack.
    void subscribe(RouteAware* aware, Route* route);
    void unsubscribe(RouteAware* aware);

    void detached(Navigator* navigator) override;
    void didPush(Route* route, Route* previous) override;
    void didPop(Route* route, Route* previous) override;
    void didRemove(Route* route, Route* previous) override;
    void didReplace(Route* newRoute, Route* oldRoute) override;

private:
    std::vector<RouteAware*> subscribersOf(Route* route) const;
    std::map<Route*, std::vector<RouteAware*>> subscribers_;
};

// The process-wide route observer.
RouteObserver& appRouteObserver();

}  // namespace quorvalen
