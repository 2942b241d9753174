#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <functional>
#include <memory>

#include "announcements/announcement_ad.h"

namespace quorvalen {

// The popup announcements due now, in showing order. Never fails: no announcements instead.
class AnnouncementRepository {
public:
    virtual ~AnnouncementRepository() = default;
    virtual QCoro::Task<QList<AnnouncementAd>> fetchPopupAds(int limit) = 0;
};

// Without the cloud.
class DisabledAnnouncementRepository : public AnnouncementRepository {
public:
    QCoro::Task<QList<AnnouncementAd>> fetchPopupAds(int) override { co_return QList<AnnouncementAd>{}; }
};

// The active popup documents of "ads": unreadable ones skipped, those due now kept, sorted by
// priority, then id.
class FirestoreAnnouncementRepository : public AnnouncementRepository {
public:
    using Clock = std::function<QDateTime()>;
    static constexpr const char* kCollection = "ads";

    explicit FirestoreAnnouncementRepository(std::shared_ptr<platform::CloudDocuments> documents,
                                             Clock now = &QDateTime::currentDateTime);

    QCoro::Task<QList<AnnouncementAd>> fetchPopupAds(int limit) override;

private:
    std::shared_ptr<platform::CloudDocuments> documents_;
    Clock now_;
};

}  // namespace quorvalen
