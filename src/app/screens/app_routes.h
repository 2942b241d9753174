#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class QWidget;

namespace quorvalen {

class AppScope;
class Navigator;

// What a route's screen is built from.
struct RouteContext {
    AppScope& scope;
    Navigator& navigator;
    const QVariant& arguments;
};

using RouteFactory = std::function<QWidget*(const RouteContext&)>;

struct RouteDefinition {
    QString name;
    RouteFactory build;
};

// The application's named routes, "/" first.
const std::vector<RouteDefinition>& appRoutes();
// The screen of a named route; null for a name that is not in the table.
QWidget* buildAppRoute(const QString& name, const RouteContext& context);

inline constexpr const char* kInitialRoute = "/";

// Read by the processor setup rail to open the input-equalizer screen; set by start-up.
extern QString inputEqualizerRouteName;

}  // namespace quorvalen
