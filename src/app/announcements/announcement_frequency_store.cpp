/*
 * Remembers in the preference store that an announcement was shown, and which one, separately for
 * each audience. A mark is the local day written as text, and a query compares that text with the
 * day of the time it is given. Marks therefore lapse at local midnight without being cleared.
 * Reads and writes build their keys through the same function, so they must agree on channel and
 * user.
 */
#include "announcements/announcement_frequency_store.h"

#include <stdexcept>

#include "core/storage/preference_store.h"

namespace quorvalen {

namespace {

// The audience is the key's suffix, for example "announcement_popup_last_date_guest", which keeps
// the marks of accounts on one device apart.
std::string keyOf(const char* key, const std::optional<QString>& userId) {
    return std::string(key) + "_" + AnnouncementFrequencyStore::audienceKeyFor(userId).toStdString();
}

const char* dateKeyOf(AnnouncementChannel channel) {
    return channel == AnnouncementChannel::popup ? AnnouncementFrequencyStore::kPopupLastDate
                                                 : AnnouncementFrequencyStore::kNotificationLastDate;
}

}  // namespace

QString AnnouncementFrequencyStore::audienceKeyFor(const std::optional<QString>& userId) {
    const QString trimmed = userId ? userId->trimmed() : QString();
    return trimmed.isEmpty() ? QStringLiteral("guest") : trimmed;
}

QString AnnouncementFrequencyStore::formatDate(const QDateTime& time) {
    // Converted before the date is taken, so one moment gives the same day whether it arrives in
    // UTC or local time.
    const QDate day = time.toLocalTime().date();
    return QString("%1-%2-%3")
        .arg(day.year(), 4, 10, QChar('0'))
        .arg(day.month(), 2, 10, QChar('0'))
        .arg(day.day(), 2, 10, QChar('0'));
}

std::string AnnouncementFrequencyStore::read(const char* key, const std::optional<QString>& userId) const {
    // A missing entry reads as empty text, which equals no formatted day and so means "not shown".
    return store_.getString(keyOf(key, userId)).value_or(std::string());
}

void AnnouncementFrequencyStore::write(const char* key, const std::optional<QString>& userId, const QString& value) {
    // The popup controller marks before it presents, so a throw here keeps the dialog from
    // opening.
    if (!store_.setString(keyOf(key, userId), value.toStdString()))
        throw std::runtime_error("announcement frequency not stored");
}

bool AnnouncementFrequencyStore::hasShownToday(AnnouncementChannel channel, const QDateTime& time,
                                               const std::optional<QString>& userId) const {
    return read(dateKeyOf(channel), userId) == formatDate(time).toStdString();
}

void AnnouncementFrequencyStore::markShown(AnnouncementChannel channel, const QDateTime& time,
                                           const std::optional<QString>& userId) {
    write(dateKeyOf(channel), userId, formatDate(time));
}

bool AnnouncementFrequencyStore::hasSeenDedupeToday(const QString& dedupeKey, const QDateTime& time,
                                                    const std::optional<QString>& userId) const {
    // Both must match. Only the latest key is kept per audience, so marking another one on the
    // same day replaces it.
    return read(kLastDedupeDate, userId) == formatDate(time).toStdString() &&
           read(kLastDedupeKey, userId) == dedupeKey.toStdString();
}

void AnnouncementFrequencyStore::markDedupeShown(const QString& dedupeKey, const QDateTime& time,
                                                 const std::optional<QString>& userId) {
    write(kLastDedupeDate, userId, formatDate(time));
    write(kLastDedupeKey, userId, dedupeKey);
}

}  // namespace quorvalen
