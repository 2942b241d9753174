/*
 * Reads a cloud document into an announcement and tells whether it is due. fromDocument finds each
 * field by name and passes it through a converter that accepts several value kinds. A missing
 * title or description, an unknown channel or a date out of range rejects the document by
 * throwing, while other unusable values become a default or none. tryFromDocument turns that
 * rejection into none, so one bad document need not stop a whole list.
 */
#include "announcements/announcement_ad.h"

#include <cmath>
#include <optional>

namespace quorvalen {

namespace {

using platform::CloudValue;

// The range of representable date-times, in milliseconds from the epoch.
constexpr double kMaxEpochMillis = 8.64e15;

// Joins several lambdas into one visitor for std::visit; the using declaration puts their call
// operators into one overload set.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the template arguments be deduced from the lambdas in the braces.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Null when the field is absent. The pointer leads into the document, so it is valid only while
// the document lives unchanged.
const CloudValue* fieldOf(const platform::CloudDocument& document, const char* name) {
    const auto it = document.fields.constFind(QString::fromLatin1(name));
    return it == document.fields.constEnd() ? nullptr : &it.value();
}

QDateTime fromEpochMillis(qint64 millis) {
    return QDateTime::fromMSecsSinceEpoch(millis);
}

// The stamp's moment, or none when it lies outside the representable range (checked before any product).
std::optional<QDateTime> fromStamp(const platform::CloudTimestamp& stamp) {
    // In double a huge number of seconds cannot overflow, so the range test sees it; the exact
    // integer sum runs only after that test. Nanoseconds are cut to whole milliseconds: 1,999,999
    // ns adds 1 ms.
    const double millis = double(stamp.seconds) * 1000.0 + double(stamp.nanoseconds / 1'000'000);
    if (std::fabs(millis) > kMaxEpochMillis) return std::nullopt;
    return fromEpochMillis(stamp.seconds * 1000 + stamp.nanoseconds / 1'000'000);
}

// Accepts other kinds than text, so a title stored as the number 42 reads "42". Absent, null and
// blank values all give none. A stamp out of range also gives none here, whereas dateOf throws for
// it.
std::optional<QString> textOf(const CloudValue* value) {
    if (!value) return std::nullopt;
    // Needs one overload for each kind a value can hold. 17 significant digits are enough to keep
    // two different doubles different as text.
    const QString text = std::visit(
        Overloaded{[](std::monostate) { return QString(); },
                   [](bool flag) { return QString(flag ? "true" : "false"); },
                   [](qint64 number) { return QString::number(number); },
                   [](double number) { return QString::number(number, 'g', 17); },
                   [](const QString& text) { return text; },
                   [](const platform::CloudTimestamp& stamp) {
                       const std::optional<QDateTime> moment = fromStamp(stamp);
                       return moment ? moment->toString(Qt::ISODateWithMs) : QString();
                   },
                   [](const QDateTime& time) { return time.toString(Qt::ISODateWithMs); },
                   [](const platform::CloudComposite& composite) { return composite.text; }},
        *value);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// A field holding only blanks is rejected like an absent one, because textOf gives none for both.
QString requiredText(const platform::CloudDocument& document, const char* name) {
    const std::optional<QString> text = textOf(fieldOf(document, name));
    if (!text) throw AnnouncementDocumentRejected("Campo obrigatorio ausente.");
    return *text;
}

// Does not reject a document: whatever cannot be read as a number counts as priority 0.
qint64 priorityOf(const CloudValue* value) {
    if (!value) return 0;
    if (const auto* number = std::get_if<qint64>(value)) return *number;
    // Converting a double outside the qint64 range is undefined, so the bound stays just under
    // 2^63, about 9.22e18. Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    if (const auto* number = std::get_if<double>(value))
        return std::isfinite(*number) && std::fabs(*number) < 9.2e18 ? static_cast<qint64>(std::trunc(*number)) : 0;
    if (const auto* text = std::get_if<QString>(value)) {
        bool ok = false;
        // The whole text must be a decimal integer: " 7 " gives 7, but "7.5" gives 0.
        const qint64 parsed = text->trimmed().toLongLong(&ok, 10);
        return ok ? parsed : 0;
    }
    return 0;
}

// Accepts a stamp, a date-time, ISO text or a number of milliseconds since the epoch. Unreadable
// text and invalid date-times give none, which isEligibleAt treats as an open bound; a stamp or
// number out of range throws.
std::optional<QDateTime> dateOf(const CloudValue* value) {
    if (!value) return std::nullopt;
    if (const auto* stamp = std::get_if<platform::CloudTimestamp>(value)) {
        std::optional<QDateTime> moment = fromStamp(*stamp);
        if (!moment) throw AnnouncementDocumentRejected("Data fora do intervalo.");
        return moment;
    }
    if (const auto* time = std::get_if<QDateTime>(value)) return time->isValid() ? std::optional(*time) : std::nullopt;
    if (const auto* text = std::get_if<QString>(value)) {
        QDateTime parsed = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
        if (!parsed.isValid()) return std::nullopt;
        // Text with "Z" or an offset is converted to local time; text without one was already read
        // as local.
        return parsed.toLocalTime();
    }
    double millis = 0;
    if (const auto* number = std::get_if<qint64>(value)) millis = static_cast<double>(*number);
    else if (const auto* number = std::get_if<double>(value)) millis = std::trunc(*number);
    else return std::nullopt;
    // Must come before the cast below, which is undefined for NaN, infinity and values too large
    // for qint64.
    if (!std::isfinite(millis) || std::fabs(millis) > kMaxEpochMillis)
        throw AnnouncementDocumentRejected("Data fora do intervalo.");
    return fromEpochMillis(static_cast<qint64>(millis));
}

}  // namespace

std::optional<AnnouncementChannel> announcementChannelFrom(const QString& text) {
    const QString normalized = text.trimmed().toLower();
    if (normalized == "popup") return AnnouncementChannel::popup;
    if (normalized == "notification") return AnnouncementChannel::notification;
    return std::nullopt;
}

// Announcements sharing a key count as the same one for the daily repeat check; without a usable
// key the id stands in, so the announcement matches only itself.
QString AnnouncementAd::effectiveDedupeKey() const {
    const QString key = dedupeKey ? dedupeKey->trimmed() : QString();
    return key.isEmpty() ? id : key;
}

// A missing bound leaves that side open, so an active announcement without dates is eligible at
// any time.
bool AnnouncementAd::isEligibleAt(const QDateTime& time) const {
    if (!active) return false;
    if (startDate && time < *startDate) return false;
    if (endDate && time > *endDate) return false;
    return true;
}

AnnouncementAd AnnouncementAd::fromDocument(const platform::CloudDocument& document) {
    AnnouncementAd ad;
    ad.id = document.id;
    ad.title = requiredText(document, "title");
    ad.description = requiredText(document, "description");
    const CloudValue* active = fieldOf(document, "active");
    // Stricter than the other fields: only a real boolean counts, so the text "true" or the number
    // 1 leaves the announcement inactive.
    ad.active = active && std::holds_alternative<bool>(*active) && std::get<bool>(*active);
    const std::optional<QString> type = textOf(fieldOf(document, "type"));
    const std::optional<AnnouncementChannel> channel = type ? announcementChannelFrom(*type) : std::nullopt;
    if (!channel) throw AnnouncementDocumentRejected("Tipo de anuncio invalido.");
    ad.channel = *channel;
    ad.priority = priorityOf(fieldOf(document, "priority"));
    ad.imageUrl = textOf(fieldOf(document, "imageUrl"));
    ad.link = textOf(fieldOf(document, "link"));
    ad.dedupeKey = textOf(fieldOf(document, "dedupeKey"));
    ad.startDate = dateOf(fieldOf(document, "startDate"));
    ad.endDate = dateOf(fieldOf(document, "endDate"));
    return ad;
}

std::optional<AnnouncementAd> AnnouncementAd::tryFromDocument(const platform::CloudDocument& document) {
    // Only the rejection is caught; other exceptions pass through to the caller.
    try {
        return fromDocument(document);
    } catch (const AnnouncementDocumentRejected&) {
        return std::nullopt;
    }
}

}  // namespace quorvalen
