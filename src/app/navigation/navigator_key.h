#pragma once

#include <QPointer>

class QWidget;

#include "navigation/navigator.h"

namespace quorvalen {

// Reaches the root navigator from code that has no screen of its own.
class NavigatorKey {
public:
    Navigator* currentState() const { return navigator_.data(); }
    QWidget* currentWidget() const;
    void attach(Navigator* navigator) { navigator_ = navigator; }

private:
    QPointer<Navigator> navigator_;
};

// The process-wide key of the root navigator.
NavigatorKey& appNavigatorKey();

}  // namespace quorvalen
