#pragma once

#include <QList>

namespace quorvalen {

enum class DeviceOrientation { portraitUp, landscapeLeft, landscapeRight };

// Requests to the platform's system UI. A desktop window has no orientation and no system bars,
// so the requests are only recorded; nothing fails.
class SystemChrome {
public:
    static void setPreferredOrientations(const QList<DeviceOrientation>& orientations);
    static QList<DeviceOrientation> preferredOrientations();
    static int preferredOrientationRequests();
    // Immersive-sticky mode: system bars hidden, shown briefly after an edge swipe.
    static void requestImmersiveSticky();
    static int immersiveStickyRequests();
    static void resetForTesting();
};

}  // namespace quorvalen
