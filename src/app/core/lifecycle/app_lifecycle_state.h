#pragma once

#include <QtCore/qnamespace.h>
#include <optional>

namespace quorvalen {

// The application's lifecycle as screens react to it. Losing the focus alone is inactive.
enum class AppLifecycleState { resumed, inactive, paused, detached };

// Qt's application state in these terms: hidden is paused, suspended is detached.
AppLifecycleState appLifecycleStateFor(Qt::ApplicationState state);

}  // namespace quorvalen
