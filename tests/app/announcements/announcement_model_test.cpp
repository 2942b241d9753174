/*
 * Follows announcements from raw cloud documents to the choice of what may be shown. Documents are
 * parsed into ads or rejected, the repository keeps and sorts those that are due, and the
 * frequency store remembers per day and audience what was already shown. Times are passed in or
 * come from a fixed clock, so no result hangs on the day the tests run. Reading failures end in an
 * empty list, while failed writes reach the caller.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "announcements/announcement_ad.h"
#include "announcements/announcement_frequency_store.h"
#include "announcements/announcement_repository.h"
#include "app/backend/backend_fixture.h"
#include "core/storage/preference_store.h"

namespace quorvalen {
namespace {

using platform::CloudComposite;
using platform::CloudDocument;
using platform::CloudTimestamp;
using platform::CloudValue;

// Starts from a document that parses, so each test states only the field it is about. The type has
// blanks and a capital on purpose: every ad built on it also shows that " Popup " is accepted.
CloudDocument document(const QString& id, QHash<QString, CloudValue> extra = {}) {
    CloudDocument doc{id, {{"title", QString("Title")}, {"description", QString("Text")}, {"active", true},
                           {"type", QString(" Popup ")}}};
    // insert() replaces a value already under that key, so extra can override the defaults, for
    // instance the type, as well as add fields.
    for (auto it = extra.begin(); it != extra.end(); ++it) doc.fields.insert(it.key(), it.value());
    return doc;
}

TEST(AnnouncementAdTest, FieldsAreReadByTheirTypes) {
    struct PriorityCase {
        CloudValue value;
        qint64 priority;
    } priorities[] = {
        {QString(" 7 "), 7}, {2.9, 2}, {-2.9, -2}, {qint64(12), 12}, {CloudComposite{"[1, 2]"}, 0},
        {QString("seven"), 0}, {true, 0},
    };
    // Text is trimmed before it is read as a number, and fractions are cut towards zero, so -2.9
    // gives -2 and not -3. A list, a word or a boolean counts as 0 and does not reject the
    // document.
    for (const PriorityCase& c : priorities)
        EXPECT_EQ(AnnouncementAd::fromDocument(document("a", {{"priority", c.value}})).priority, c.priority);
    EXPECT_EQ(AnnouncementAd::fromDocument(document("a")).priority, 0);

    const QDateTime moment = QDateTime::fromString("2025-03-07T12:30:00Z", Qt::ISODate);
    // One instant in four forms: ISO text, whole seconds, whole milliseconds, and milliseconds
    // with a fraction. The extra 0.7 ms must be dropped for the last one to equal the others.
    const CloudValue starts[] = {QString("2025-03-07T12:30:00Z"), CloudTimestamp{moment.toSecsSinceEpoch(), 0},
                                 qint64(moment.toMSecsSinceEpoch()), double(moment.toMSecsSinceEpoch()) + 0.7};
    for (const CloudValue& start : starts) {
        const AnnouncementAd ad = AnnouncementAd::fromDocument(document("a", {{"startDate", start}}));
        ASSERT_TRUE(ad.startDate);
        EXPECT_EQ(*ad.startDate, moment.toLocalTime());
        // QDateTime compares instants whatever their time zone, so the line above would also pass
        // for a UTC value. The local form needs its own check.
        EXPECT_EQ(ad.startDate->timeSpec(), Qt::LocalTime);
    }
    // An unreadable start date leaves the date empty and the ad is still built.
    EXPECT_FALSE(AnnouncementAd::fromDocument(document("a", {{"startDate", QString("soon")}})).startDate);
    EXPECT_FALSE(AnnouncementAd::fromDocument(document("a", {{"startDate", true}})).startDate);

    // Only a real boolean switches an ad on; the text "true" does not.
    EXPECT_FALSE(AnnouncementAd::fromDocument(document("a", {{"active", QString("true")}})).active);
    const AnnouncementAd keyed = AnnouncementAd::fromDocument(
        document("a", {{"dedupeKey", QString("  spring ")}, {"imageUrl", QString("   ")}, {"link", qint64(5)}}));
    EXPECT_EQ(keyed.effectiveDedupeKey(), "spring");
    EXPECT_FALSE(keyed.hasImage()) << "a blank address is no image";
    EXPECT_EQ(keyed.link, QString("5"));
    // A blank key falls back to the document's id, so an ad still has something to be recognised
    // by.
    EXPECT_EQ(AnnouncementAd::fromDocument(document("a", {{"dedupeKey", QString(" ")}})).effectiveDedupeKey(), "a");
}

TEST(AnnouncementAdTest, DocumentsWithoutWhatTheyNeedAreRejected) {
    CloudDocument untitled = document("a");
    untitled.fields.remove("title");
    CloudDocument blankDescription = document("b", {{"description", QString("  ")}});
    CloudDocument badType = document("c", {{"type", QString("banner")}});
    // Unlike the unreadable text "soon" for a start date, a number too large for a date rejects
    // the whole document.
    CloudDocument farDate = document("d", {{"endDate", 9.0e15}});
    // Seconds whose product with 1000 wraps round to a few milliseconds after the epoch.
    const CloudTimestamp wrapping{qint64(18446744073709552LL), 0};
    // 18446744073709552 times 1000 is 384 more than 2^64, so an unchecked product would pass for a
    // date 384 ms after the epoch.
    CloudDocument farStamp = document("f", {{"endDate", wrapping}});
    CloudDocument stampTitle = document("g", {{"title", wrapping}});
    for (const CloudDocument& doc : {untitled, blankDescription, badType, farDate, farStamp, stampTitle})
        EXPECT_FALSE(AnnouncementAd::tryFromDocument(doc)) << doc.id.toStdString();
    // Both entry points refuse the same document: tryFromDocument() returns nothing,
    // fromDocument() throws.
    EXPECT_THROW(AnnouncementAd::fromDocument(untitled), AnnouncementDocumentRejected);
    EXPECT_EQ(AnnouncementAd::fromDocument(document("e", {{"type", QString("NOTIFICATION")}})).channel,
              AnnouncementChannel::notification);
}

TEST(AnnouncementAdTest, BothBoundsCountAsInside) {
    const QDateTime now = QDateTime(QDate(2025, 3, 7), QTime(12, 0));
    AnnouncementAd ad = AnnouncementAd::fromDocument(document("a"));
    ad.startDate = now;
    // With start and end equal the window is a single instant, so one millisecond either way is
    // outside.
    ad.endDate = now;
    EXPECT_TRUE(ad.isEligibleAt(now));
    EXPECT_FALSE(ad.isEligibleAt(now.addMSecs(1)));
    EXPECT_FALSE(ad.isEligibleAt(now.addMSecs(-1)));
    // The ad is switched off while the time still fits, which shows that being active is a
    // condition of its own.
    ad.active = false;
    EXPECT_FALSE(ad.isEligibleAt(now));
}

// Answers every query with the same documents, or a failure.
class ScriptedDocuments : public platform::CloudDocuments {
public:
    QList<CloudDocument> documents;
    bool fail = false;
    bool failOddly = false;
    QList<platform::CloudQuery> queries;
    QCoro::Task<QList<CloudDocument>> query(platform::CloudQuery query) override {
        // Noted before any failure, so failed queries are in the list too. The filters are not
        // applied to the answer, which leaves the repository to sort out what does not fit.
        queries << query;
        if (fail) throw std::runtime_error("unavailable");
        // An int is not a std::exception, so a handler for that type alone would let it through.
        if (failOddly) throw 42;
        co_return QList<CloudDocument>(documents);
    }
};

TEST(AnnouncementRepositoryTest, KeepsWhatIsDueSortedAndNeverFails) {
    const QDateTime now = QDateTime(QDate(2025, 3, 7), QTime(12, 0));
    auto documents = std::make_shared<ScriptedDocuments>();
    CloudDocument untitled = document("x");
    untitled.fields.remove("title");
    documents->documents = {
        document("b", {{"priority", qint64(1)}}),
        document("a", {{"priority", qint64(1)}, {"endDate", qint64(now.toMSecsSinceEpoch())}}),
        document("c", {{"priority", qint64(0)}}),
        untitled,
        document("late", {{"startDate", qint64(now.addSecs(60).toMSecsSinceEpoch())}}),
        document("off", {{"active", false}}),
        document("note", {{"type", QString("notification")}}),
    };
    // The clock is fixed at the same moment the documents' dates are built from, so "a" ends
    // exactly now and "late" starts a minute later.
    FirestoreAnnouncementRepository repository(documents, [now] { return now; });
    testing::LogCapture logs;
    auto fetched = run(repository.fetchPopupAds(20));
    ASSERT_TRUE(fetched->done);
    QStringList ids;
    for (const AnnouncementAd& ad : *fetched->value) ids << ad.id;
    // Lower priority numbers come first, and at equal priority "a" precedes "b" although it was
    // delivered second. The untitled, late, inactive and notification documents are gone, and the
    // bad one did not spoil the rest.
    EXPECT_EQ(ids, (QStringList{"c", "a", "b"}));
    ASSERT_EQ(documents->queries.size(), 1);
    const platform::CloudQuery& query = documents->queries[0];
    EXPECT_EQ(query.collection, "ads");
    EXPECT_EQ(query.limit, 20);
    // The conditions are also sent with the query, so the limit of 20 is spent on active popups.
    ASSERT_EQ(query.equals.size(), 2);
    EXPECT_EQ(query.equals[0].first, "active");
    EXPECT_EQ(std::get<bool>(query.equals[0].second), true);
    EXPECT_EQ(query.equals[1].first, "type");
    EXPECT_EQ(std::get<QString>(query.equals[1].second), "popup");

    documents->fail = true;
    auto failed = run(repository.fetchPopupAds(20));
    ASSERT_TRUE(failed->done);
    EXPECT_TRUE(failed->value->isEmpty());
    // The failure stays inside the repository: the caller gets an empty list and no error, and the
    // log line is the only trace.
    EXPECT_FALSE(failed->error);
    EXPECT_EQ(logs.startingWith("announcements_query_failed: ").size(), 1);
    documents->fail = false;
    documents->failOddly = true;
    auto oddly = run(repository.fetchPopupAds(20));
    ASSERT_TRUE(oddly->done);
    EXPECT_FALSE(oddly->error);
    EXPECT_TRUE(oddly->value && oddly->value->isEmpty());
    // The count grows from one to two, so the odd failure was logged under the same prefix.
    EXPECT_EQ(logs.startingWith("announcements_query_failed: ").size(), 2);

    auto disabled = run(DisabledAnnouncementRepository().fetchPopupAds(20));
    EXPECT_TRUE(disabled->done && disabled->value->isEmpty());
}

// The members depend on each other in order of declaration: the store uses the preferences, whose
// file lies in the temporary directory. Reordering them would build one before what it needs. Each
// test gets a fresh set, so no marks carry over.
class FrequencyStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    AnnouncementFrequencyStore store{prefs};
};

TEST_F(FrequencyStoreTest, OnePopupPerLocalDayAndAudience) {
    const QDateTime lateEvening(QDate(2025, 3, 7), QTime(23, 59));
    // Only two minutes after the other time but on the next calendar day, so a limit counted in
    // elapsed hours would fail here.
    const QDateTime nextMorning(QDate(2025, 3, 8), QTime(0, 1));
    store.markShown(AnnouncementChannel::popup, lateEvening, QString("   "));
    EXPECT_EQ(prefs.getString("announcement_popup_last_date_guest"), "2025-03-07");
    EXPECT_TRUE(store.hasShownToday(AnnouncementChannel::popup, lateEvening, std::nullopt)) << "blanks are the guest";
    EXPECT_FALSE(store.hasShownToday(AnnouncementChannel::popup, nextMorning, std::nullopt));
    // The mark set for the guest does not count for a signed-in user, and the next check shows the
    // same for another channel.
    EXPECT_FALSE(store.hasShownToday(AnnouncementChannel::popup, lateEvening, QString(" uid-1 ")));
    EXPECT_FALSE(store.hasShownToday(AnnouncementChannel::notification, lateEvening, std::nullopt));
    store.markShown(AnnouncementChannel::popup, lateEvening, QString(" uid-1 "));
    // The user id is trimmed before it becomes part of the key, so " uid-1 " and "uid-1" share one
    // entry.
    EXPECT_EQ(prefs.getString("announcement_popup_last_date_uid-1"), "2025-03-07");

    store.markDedupeShown("A", lateEvening, QString("uid-1"));
    EXPECT_TRUE(store.hasSeenDedupeToday("A", lateEvening, QString("uid-1")));
    EXPECT_FALSE(store.hasSeenDedupeToday("A", nextMorning, QString("uid-1")));
    // Marking "B" replaces "A" for this user, so showing A, B and then A on one day is not caught
    // as a repeat.
    store.markDedupeShown("B", lateEvening, QString("uid-1"));
    EXPECT_FALSE(store.hasSeenDedupeToday("A", lateEvening, QString("uid-1"))) << "only the last one is kept";
    EXPECT_TRUE(store.hasSeenDedupeToday("B", lateEvening, QString("uid-1")));

    // The year is padded to four digits, so 987 becomes 0987 and the text keeps its fixed width.
    EXPECT_EQ(AnnouncementFrequencyStore::formatDate(QDateTime(QDate(987, 1, 2), QTime(10, 0))), "0987-01-02");

    prefs.setWritesFailForTesting(true);
    // A mark that could not be saved is reported by an exception, so callers must be ready for
    // markShown() to throw.
    EXPECT_THROW(store.markShown(AnnouncementChannel::popup, nextMorning, std::nullopt), std::runtime_error);
}

}  // namespace
}  // namespace quorvalen
