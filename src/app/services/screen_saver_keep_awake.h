#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>

#include "services/keep_screen_awake.h"

namespace quorvalen {

// Keeps the display on through the desktop's org.freedesktop.ScreenSaver service (Inhibit / UnInhibit).
// Where the bus or the service is missing, the first request logs it once and the measurement goes on.
class ScreenSaverKeepAwake : public KeepScreenAwake {
public:
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

    explicit ScreenSaverKeepAwake(QDBusConnection bus, QString applicationName = QStringLiteral("Quorvalen"));
    // A request still held is released.
    ~ScreenSaverKeepAwake() override;
    ScreenSaverKeepAwake(const ScreenSaverKeepAwake&) = delete;
    ScreenSaverKeepAwake& operator=(const ScreenSaverKeepAwake&) = delete;

    QCoro::Task<void> enable() override;
    QCoro::Task<void> disable() override;
    bool isEnabled() const override;
    // Whether the service granted the request that is held now.
    bool isInhibiting() const;

private:
    struct Link;
    std::shared_ptr<Link> link_;
};

}  // namespace quorvalen
