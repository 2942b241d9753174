/*
 * Holds the process-wide key, whose guarded pointer reads null once the navigator is destroyed.
 */
#include "navigation/navigator_key.h"

#include "navigation/navigator.h"

namespace quorvalen {

QWidget* NavigatorKey::currentWidget() const { return navigator_.data(); }

NavigatorKey& appNavigatorKey() {
    static NavigatorKey key;
    return key;
}

}  // namespace quorvalen
