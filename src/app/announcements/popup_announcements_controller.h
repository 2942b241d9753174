#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>

#include "announcements/announcement_link_resolver.h"
#include "announcements/announcement_repository.h"
#include "core/time/scheduler.h"
#include "services/announcements_controller.h"

namespace quorvalen {

class PreferenceStore;

// Shows at most one announcement a day and audience as a popup, 2.5 s after the app became
// active, only on home or the lab and never over a dialog; follows its link when asked.
class PopupAnnouncementsController : public AnnouncementsController {
public:
    static constexpr Millis kPopupDelay{2500};
    static constexpr int kFetchLimit = 20;

    // What a check works with; looked up when the app first becomes active.
    struct Parts {
        Scheduler* scheduler = nullptr;
        PreferenceStore* preferences = nullptr;
        std::shared_ptr<AnnouncementRepository> repository;
        // True when the user chose to follow the link.
        std::function<QCoro::Task<bool>(AnnouncementAd, AnnouncementLinkAction)> presenter;
        std::function<QCoro::Task<bool>(AnnouncementLinkAction)> executeLink;
        std::function<QDateTime()> now = &QDateTime::currentDateTime;
    };
    using PartsSource = std::function<std::optional<Parts>()>;

    PopupAnnouncementsController(CurrentUserIdFn currentUserId, bool cloudReady, PartsSource parts);
    ~PopupAnnouncementsController() override;

    QCoro::Task<void> handleAppBecameActive() override;
    void dispose() override;

    // No popup route on top and the top page is home or the lab.
    static bool canPresentPopupOnCurrentRoute();
    // The parts of the running app: its scheduler, preferences, cloud documents, the popup
    // dialog and the link resolver.
    static std::optional<Parts> partsOfRunningApp(bool cloudReady);

private:
    QCoro::Task<void> check();

    CurrentUserIdFn currentUserId_;
    bool cloudReady_;
    PartsSource source_;
    std::optional<Parts> parts_;
    bool disposed_ = false;
    bool checking_ = false;
    TimerHandle timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvalen
