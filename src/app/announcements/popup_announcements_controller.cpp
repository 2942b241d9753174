/*
 * Shows a popup announcement, at most one per audience and local day, a short delay after the app
 * becomes active. Activation collects the parts it works with and starts a timer; the timer runs
 * check, which picks an announcement, records it, presents it and follows its link. checking_
 * allows one run at a time and disposed_ keeps new ones from starting. alive_ is shared with the
 * timer callback and the running coroutine, which may outlast the controller.
 */
#include "announcements/popup_announcements_controller.h"

#include <QDebug>

#include "announcements/announcement_frequency_store.h"
#include "announcements/announcement_popup_dialog.h"
#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "navigation/app_route_tracker.h"
#include "navigation/navigator.h"
#include "navigation/navigator_key.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "rta_app.h"

namespace quorvalen {

PopupAnnouncementsController::PopupAnnouncementsController(CurrentUserIdFn currentUserId, bool cloudReady,
                                                           PartsSource parts)
    : currentUserId_(std::move(currentUserId)), cloudReady_(cloudReady), source_(std::move(parts)) {}

PopupAnnouncementsController::~PopupAnnouncementsController() {
    *alive_ = false;
    timer_.cancel();
}

QCoro::Task<void> PopupAnnouncementsController::handleAppBecameActive() {
    if (disposed_ || !cloudReady_) co_return;
    // Built on first need and then kept. While the source has nothing to give, each later
    // activation tries again.
    if (!parts_ && source_) parts_ = source_();
    if (!parts_ || !parts_->scheduler) co_return;
    // Another activation within the delay starts it afresh, so a quick series leads to a single
    // check.
    timer_.cancel();
    timer_ = parts_->scheduler->singleShot(kPopupDelay, [this, alive = alive_] {
        if (*alive) detach(check(), "announcements");
    });
}

void PopupAnnouncementsController::dispose() {
    // Both handleAppBecameActive and check test this flag first, so neither starts anything
    // afterwards.
    disposed_ = true;
    timer_.cancel();
}

// Only the two named pages qualify, and only with no modal on top; a page without a name is
// refused.
bool PopupAnnouncementsController::canPresentPopupOnCurrentRoute() {
    const AppRouteTracker& tracker = appRouteTracker();
    if (tracker.hasActiveModalRoute()) return false;
    const std::optional<QString> page = tracker.currentPageRouteName();
    return page && (*page == "/" || *page == "/landing");
}

QCoro::Task<void> PopupAnnouncementsController::check() {
    if (disposed_ || checking_ || !cloudReady_ || !parts_) co_return;
    if (!canPresentPopupOnCurrentRoute()) co_return;
    // Set before the first wait, so a timer firing meanwhile returns at the top. The open dialog
    // is part of the run, as the presenter is awaited.
    checking_ = true;
    const std::shared_ptr<bool> alive = alive_;
    // From here on the run works with locals, since after a wait the controller may be gone; its
    // members are used only once *alive holds. The copy also keeps the callables themselves alive
    // while they are awaited.
    const Parts parts = *parts_;
    // One moment serves the whole run: if the fetch crosses midnight, the marks still carry the
    // day on which the check began.
    const QDateTime now = parts.now();
    try {
        AnnouncementFrequencyStore store(*parts.preferences);
        const std::optional<QString> user = currentUserId_ ? currentUserId_() : std::nullopt;
        std::optional<AnnouncementAd> chosen;
        if (!store.hasShownToday(AnnouncementChannel::popup, now, user)) {
            const QList<AnnouncementAd> ads = co_await parts.repository->fetchPopupAds(kFetchLimit);
            // The repository returns showing order, so the first announcement that passes is the
            // one to show.
            for (const AnnouncementAd& ad : ads)
                if (ad.isEligibleAt(now) && !store.hasSeenDedupeToday(ad.effectiveDedupeKey(), now, user)) {
                    chosen = ad;
                    break;
                }
        }
        // Asked again because during the fetch the user may have changed page or opened a dialog,
        // or the controller may have been destroyed.
        if (chosen && *alive && canPresentPopupOnCurrentRoute()) {
            // Counted as shown before the dialog opens.
            store.markShown(AnnouncementChannel::popup, now, user);
            store.markDedupeShown(chosen->effectiveDedupeKey(), now, user);
            const AnnouncementLinkAction action = AnnouncementLinkResolver::resolve(chosen->link);
            const bool follow = co_await parts.presenter(*chosen, action);
            const bool followable =
                action.kind == AnnouncementLinkKind::internal || action.kind == AnnouncementLinkKind::external;
            // A true answer is followed only for a link that leads somewhere; none and unsupported
            // stop here.
            if (follow && followable && parts.executeLink) co_await parts.executeLink(action);
        }
    } catch (...) {
        // Reset on this path as on the normal one, or no later check would run. The flag belongs
        // to the controller, hence the test before writing.
        if (*alive) checking_ = false;
        throw;
    }
    if (*alive) checking_ = false;
}

// Gives none until the navigator and the app root above it exist. The scheduler and preferences
// are pointers into the app's scope, which must outlive their use here.
std::optional<PopupAnnouncementsController::Parts> PopupAnnouncementsController::partsOfRunningApp(bool cloudReady) {
    Navigator* navigator = appNavigatorKey().currentState();
    RTAApp* root = navigator ? RTAApp::of(navigator) : nullptr;
    if (!root) return std::nullopt;
    AppScope& scope = root->scope();
    Parts parts;
    parts.scheduler = &scope.scheduler();
    parts.preferences = &scope.preferences();
    // Without a ready cloud or the plugins this is null, and the disabled repository, which
    // returns no announcements, takes over.
    auto documents = cloudReady && scope.plugins() ? scope.plugins()->cloudDocuments : nullptr;
    parts.repository = documents ? std::shared_ptr<AnnouncementRepository>(
                                       std::make_shared<FirestoreAnnouncementRepository>(std::move(documents)))
                                 : std::make_shared<DisabledAnnouncementRepository>();
    Scheduler* scheduler = parts.scheduler;
    // A coroutine lambda's captures live in the lambda object, not in the coroutine's frame, so
    // presenter must outlive the call; check holds its own copy of the parts across the wait.
    parts.presenter = [scheduler](AnnouncementAd ad, AnnouncementLinkAction action) -> QCoro::Task<bool> {
        // Looked up at each call instead of captured, as the navigator may have changed since the
        // parts were built.
        Navigator* current = appNavigatorKey().currentState();
        if (!current) co_return false;
        const AppLocalizations& texts = currentL10n();
        const bool hasAction =
            action.kind == AnnouncementLinkKind::internal || action.kind == AnnouncementLinkKind::external;
        auto* dialog = new AnnouncementPopupDialog(ad, *scheduler, texts.announcementClose(),
                                                   hasAction ? texts.announcementOpen() : QString());
        const std::optional<QVariant> answer = co_await ModalDialog::open(current, dialog, "announcement_popup");
        // A dialog dismissed without an answer counts as false, so its link is not followed.
        co_return answer && answer->toBool();
    };
    auto launcher = scope.plugins() ? scope.plugins()->urlLauncher : nullptr;
    parts.executeLink = [launcher](AnnouncementLinkAction action) {
        return AnnouncementLinkResolver::execute(std::move(action), appNavigatorKey().currentState(), launcher);
    };
    return parts;
}

}  // namespace quorvalen
