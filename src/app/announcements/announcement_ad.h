#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

#include "platform/cloud_documents.h"

namespace quorvalen {

enum class AnnouncementChannel { popup, notification };

// "popup" or "notification" after trimming and lower-casing; none for anything else.
std::optional<AnnouncementChannel> announcementChannelFrom(const QString& text);

// A document that cannot be an announcement.
class AnnouncementDocumentRejected : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One announcement of the "ads" collection.
struct AnnouncementAd {
    QString id;
    QString title;
    QString description;
    bool active = false;
    AnnouncementChannel channel = AnnouncementChannel::popup;
    qint64 priority = 0;
    std::optional<QString> imageUrl;
    std::optional<QString> link;
    std::optional<QString> dedupeKey;
    std::optional<QDateTime> startDate;  // local time
    std::optional<QDateTime> endDate;

    bool hasImage() const { return imageUrl && !imageUrl->trimmed().isEmpty(); }
    QString effectiveDedupeKey() const;
    // Active and within both bounds, which count as inside.
    bool isEligibleAt(const QDateTime& time) const;

    // Throws AnnouncementDocumentRejected for a document without a required field or channel,
    // or with a date out of range.
    static AnnouncementAd fromDocument(const platform::CloudDocument& document);
    static std::optional<AnnouncementAd> tryFromDocument(const platform::CloudDocument& document);
};

}  // namespace quorvalen
