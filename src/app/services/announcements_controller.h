#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace quorvalen {

// Returns the signed-in user's id, or nothing.
using CurrentUserIdFn = std::function<std::optional<QString>()>;

// The popup announcements. The root checks them at the first frame and on every resume.
class AnnouncementsController {
public:
    virtual ~AnnouncementsController() = default;
    virtual QCoro::Task<void> handleAppBecameActive() = 0;
    virtual void dispose() = 0;
};

// Without cloud announcements: every check finds nothing.
class NoAnnouncements : public AnnouncementsController {
public:
    QCoro::Task<void> handleAppBecameActive() override;
    void dispose() override { disposed_ = true; }
    int checks() const { return checks_; }
    bool disposed() const { return disposed_; }

private:
    int checks_ = 0;
    bool disposed_ = false;
};

}  // namespace quorvalen
