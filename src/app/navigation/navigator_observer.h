#pragma once

namespace quorvalen {

class Navigator;
class Route;

// Told of every change of a navigator's stack, after it happened.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void attached(Navigator* /*navigator*/) {}
    // The navigator goes away: everything it listed is gone.
    virtual void detached(Navigator* /*navigator*/) {}
    virtual void didPush(Route* /*route*/, Route* /*previous*/) {}
    virtual void didPop(Route* /*route*/, Route* /*previous*/) {}
    // Taken out without a pop (replaced stacks, removeRoute).
    virtual void didRemove(Route* /*route*/, Route* /*previous*/) {}
    virtual void didReplace(Route* /*newRoute*/, Route* /*oldRoute*/) {}
};

}  // namespace quorvalen
