/*
 * Maps shortcut kinds to routes, hashes shortcuts by the same two fields their equality compares,
 * and supplies channel operations that complete without doing anything.
 */
#include "screens/initial/home_shortcuts.h"

#include <QHashFunctions>

namespace quorvalen {

QString homeShortcutRoute(HomeShortcutKind kind) {
    return kind == HomeShortcutKind::kivo ? QStringLiteral("/kivo-dj") : QStringLiteral("/ai-alignment");
}

size_t qHash(const HomeShortcut& shortcut, size_t seed) { return ::qHashMulti(seed, int(shortcut.kind), shortcut.label); }

QCoro::Task<void> HomeShortcuts::listen(PickHandler) { co_return; }

QCoro::Task<void> HomeShortcuts::publish(QList<HomeShortcut>) { co_return; }

}  // namespace quorvalen
