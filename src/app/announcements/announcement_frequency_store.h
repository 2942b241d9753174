#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "announcements/announcement_ad.h"

namespace quorvalen {

class PreferenceStore;

// When an announcement was last shown, and which, per audience (an account, or "guest") and
// local day. A failed write throws.
class AnnouncementFrequencyStore {
public:
    static constexpr const char* kPopupLastDate = "announcement_popup_last_date";
    static constexpr const char* kNotificationLastDate = "announcement_notification_last_date";
    static constexpr const char* kLastDedupeDate = "announcement_last_dedupe_date";
    static constexpr const char* kLastDedupeKey = "announcement_last_dedupe_key";

    explicit AnnouncementFrequencyStore(PreferenceStore& store) : store_(store) {}

    // The trimmed user id, or "guest" for none or blanks.
    static QString audienceKeyFor(const std::optional<QString>& userId);
    // The local day as yyyy-MM-dd, the year padded to four digits.
    static QString formatDate(const QDateTime& time);

    QString syncCurrentAudienceKey(const std::optional<QString>& userId) const { return audienceKeyFor(userId); }
    bool hasShownToday(AnnouncementChannel channel, const QDateTime& time, const std::optional<QString>& userId) const;
    void markShown(AnnouncementChannel channel, const QDateTime& time, const std::optional<QString>& userId);
    bool hasSeenDedupeToday(const QString& dedupeKey, const QDateTime& time,
                            const std::optional<QString>& userId) const;
    void markDedupeShown(const QString& dedupeKey, const QDateTime& time, const std::optional<QString>& userId);

private:
    std::string read(const char* key, const std::optional<QString>& userId) const;
    void write(const char* key, const std::optional<QString>& userId, const QString& value);

    PreferenceStore& store_;
};

}  // namespace quorvalen
