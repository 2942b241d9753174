#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

namespace quorvalen {

// The features a shortcut on the application's icon can open, in their fixed order.
enum class HomeShortcutKind { alignment, kivo };

// "/ai-alignment" or "/kivo-dj".
QString homeShortcutRoute(HomeShortcutKind kind);

struct HomeShortcut {
    HomeShortcutKind kind = HomeShortcutKind::alignment;
    QString label;
    bool operator==(const HomeShortcut& other) const = default;
};

size_t qHash(const HomeShortcut& shortcut, size_t seed = 0);

// The channel to the operating system's shortcuts on the application's icon. This desktop has no
// such shortcuts: both operations complete at once and nothing is ever picked.
class HomeShortcuts {
public:
    using PickHandler = std::function<void(HomeShortcutKind)>;

    virtual ~HomeShortcuts() = default;
    // Registers the handler of picked shortcuts.
    virtual QCoro::Task<void> listen(PickHandler handler);
    // Hands the list to the system.
    virtual QCoro::Task<void> publish(QList<HomeShortcut> shortcuts);
};

}  // namespace quorvalen
