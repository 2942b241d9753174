/*
 * Queries the cloud for active popup announcements and returns those due now, in showing order.
 * Each document is parsed and checked again locally, then the remaining ones are sorted. A missing
 * cloud service or a failed query gives an empty list, the latter with a warning in the log.
 */
#include "announcements/announcement_repository.h"

#include <QDebug>
#include <algorithm>

namespace quorvalen {

FirestoreAnnouncementRepository::FirestoreAnnouncementRepository(std::shared_ptr<platform::CloudDocuments> documents,
                                                                 Clock now)
    : documents_(std::move(documents)), now_(std::move(now)) {}

QCoro::Task<QList<AnnouncementAd>> FirestoreAnnouncementRepository::fetchPopupAds(int limit) {
    if (!documents_) co_return QList<AnnouncementAd>{};
    // The limit counts documents fetched, before the checks below, so fewer announcements may come
    // back.
    platform::CloudQuery query{kCollection, {{"active", true}, {"type", QString("popup")}}, limit};
    QList<platform::CloudDocument> documents;
    try {
        documents = co_await documents_->query(std::move(query));
    } catch (const std::exception& error) {
        qWarning().noquote() << "announcements_query_failed: " + QString::fromStdString(error.what());
        co_return QList<AnnouncementAd>{};
    } catch (...) {
        qWarning().noquote() << "announcements_query_failed: unknown failure";
        co_return QList<AnnouncementAd>{};
    }
    // Read once, after the wait, so that all documents are judged at the same moment.
    const QDateTime now = now_();
    QList<AnnouncementAd> ads;
    for (const platform::CloudDocument& document : documents) {
        std::optional<AnnouncementAd> ad = AnnouncementAd::tryFromDocument(document);
        if (ad && ad->channel == AnnouncementChannel::popup && ad->isEligibleAt(now)) ads << std::move(*ad);
    }
    std::stable_sort(ads.begin(), ads.end(), [](const AnnouncementAd& a, const AnnouncementAd& b) {
        // Lower numbers come first: priority 1 before 5. Equal priorities go by id, so the order
        // does not depend on the order of the query's results.
        return a.priority != b.priority ? a.priority < b.priority : a.id < b.id;
    });
    co_return ads;
}

}  // namespace quorvalen
