#pragma once

class QObject;

namespace quorvalen {

// Screens that can be used upright allow portrait while they are shown; elsewhere the
// application is landscape only.
class OrientationLock {
public:
    static void openFor(const QObject* screen);
    static void closeFor(const QObject* screen);
    static bool isOpenFor(const QObject* screen);
};

}  // namespace quorvalen
