#pragma once

namespace quorvalen {

// The platform's flag that an assistive technology drives navigation. Off on the desktop; tests switch it.
class AccessibleNavigation {
public:
    static bool isActive();
    static void setActive(bool active);
};

}  // namespace quorvalen
