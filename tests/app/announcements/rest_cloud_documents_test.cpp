/*
 * Checks the REST client of the document database at three depths: the request it sends and the
 * typed values it returns, the way failures pass through the announcement repository, and the
 * parsing of single values. Most cases talk to the fixture's local server, which replays scripted
 * answers on the query path; one runs against a real emulator and is skipped without it. A client
 * needs an initialised cloud app, whose emulator host setting points it at the server. Queries run
 * as tasks that must be finished before their value or error is read.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTimeZone>
#include <cmath>
#include <QUrlQuery>

#include "announcements/announcement_repository.h"
#include "app/announcements/document_peer.h"
#include "app/backend/backend_fixture.h"
#include "cloud_core/cloud_app.h"
#include "cloud_documents/rest_cloud_documents.h"

namespace quorvalen {
namespace {

using plugins::RestCloudDocuments;
using platform::CloudComposite;
using platform::CloudTimestamp;
using platform::CloudValue;
using testing::ScriptedAnswer;

using testing::popupFields;
using testing::restDocument;
constexpr const char* kRunQuery = testing::kRunQueryPath;

// The local server plays the document database's REST as its emulator serves it.
class RestCloudDocumentsTest : public BackendFixture {
protected:
    // Uses EXPECT and not ASSERT because gtest's fatal checks work only in functions returning
    // void; a failed start is reported and the test goes on.
    std::shared_ptr<plugins::CloudApp> initializedApp(const QString& firestoreHost,
                                                      const QString& project = "demo-quorvalen") {
        auto app = std::make_shared<plugins::CloudApp>();
        platform::CloudOptions options;
        options.apiKey = "test-api-key";
        options.projectId = project;
        options.firestoreEmulatorHost = firestoreHost;
        EXPECT_TRUE(run(app->initializeApp(options))->done);
        return app;
    }
    // The limit is a parameter so that the timeout case need not sit through the default one.
    std::shared_ptr<RestCloudDocuments> documents(std::chrono::milliseconds limit = RestCloudDocuments::kRequestLimit) {
        return std::make_shared<RestCloudDocuments>(initializedApp(QString("127.0.0.1:%1").arg(server.port())),
                                                    limit);
    }
};

TEST_F(RestCloudDocumentsTest, TheAdsQueryIsSentAndItsValuesComeBackTyped) {
    nlohmann::json fields = popupFields("Sale");
    // The service writes 64-bit integers as JSON text, so "7" must come back as the number 7,
    // while the double below is a plain JSON number.
    fields["priority"] = {{"integerValue", "7"}};
    fields["weight"] = {{"doubleValue", 2.9}};
    // Nine fraction digits use the full nanosecond precision, which shows that nothing is rounded
    // to milliseconds on the way.
    fields["startDate"] = {{"timestampValue", "2025-03-01T10:00:00.123456789Z"}};
    fields["tags"] = {{"arrayValue", {{"values", {{{"stringValue", "a"}}}}}}};
    fields["extra"] = {{"mapValue", {{"fields", {{"k", {{"integerValue", "1"}}}}}}}};
    fields["nothing"] = {{"nullValue", nullptr}};
    // The first entry carries a read time and no document, as the service sends for an empty
    // result; the client must pass over it and not return a blank document.
    server.answer(kRunQuery, ScriptedAnswer::json(200, {{{"readTime", "2025-03-07T12:00:00Z"}},
                                                        restDocument("ad-1", fields)}));

    auto client = documents();
    auto queried = run(client->query({"ads", {{"active", true}, {"type", QString("popup")}}, 5}));
    ASSERT_TRUE(finish(queried));
    ASSERT_FALSE(queried->error) << errorOf(*queried);

    const auto sent = server.requestsTo(kRunQuery);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(sent[0].query)).queryItemValue("key"), "test-api-key");
    // In nlohmann's brace lists, a list of pairs that start with text becomes an object, and one
    // more pair of braces makes an array. So "from" and "filters" are arrays here, and dropping a
    // brace would change the expected request.
    const nlohmann::json expectedQuery = {
        {"structuredQuery",
         {{"from", {{{"collectionId", "ads"}}}},
          {"where",
           {{"compositeFilter",
             {{"op", "AND"},
              {"filters",
               {{{"fieldFilter",
                  {{"field", {{"fieldPath", "active"}}}, {"op", "EQUAL"}, {"value", {{"booleanValue", true}}}}}},
                {{"fieldFilter",
                  {{"field", {{"fieldPath", "type"}}},
                   {"op", "EQUAL"},
                   {"value", {{"stringValue", "popup"}}}}}}}}}}}},
          {"limit", 5}}}};
    // Comparing parsed JSON ignores the order of object keys, but the filters are an array, so
    // "active" must be sent before "type".
    EXPECT_EQ(nlohmann::json::parse(sent[0].body.toStdString()), expectedQuery);

    ASSERT_EQ(queried->value->size(), 1) << "the result with a read time only is no document";
    const platform::CloudDocument& read = queried->value->first();
    EXPECT_EQ(read.id, "ad-1");
    EXPECT_EQ(std::get<QString>(read.fields.value("title")), "Sale");
    EXPECT_EQ(std::get<bool>(read.fields.value("active")), true);
    EXPECT_EQ(std::get<qint64>(read.fields.value("priority")), 7);
    EXPECT_DOUBLE_EQ(std::get<double>(read.fields.value("weight")), 2.9);
    const auto start = std::get<CloudTimestamp>(read.fields.value("startDate"));
    // The expected seconds are computed in UTC, so the machine's time zone has no effect.
    EXPECT_EQ(start.seconds, QDateTime(QDate(2025, 3, 1), QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch());
    EXPECT_EQ(start.nanoseconds, 123456789);
    EXPECT_TRUE(std::holds_alternative<CloudComposite>(read.fields.value("tags")));
    EXPECT_TRUE(std::holds_alternative<CloudComposite>(read.fields.value("extra")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(read.fields.value("nothing")));
}

TEST_F(RestCloudDocumentsTest, FailedQueriesThrowAndTheRepositoryShowsNothing) {
    // The held-back answer is an empty list, which would count as success if it arrived. The error
    // in that case can therefore come only from the time limit.
    struct Case {
        const char* label;
        std::optional<ScriptedAnswer> answer;
        bool initialized;
    } cases[] = {
        {"not initialised", std::nullopt, false},
        {"refused", ScriptedAnswer::json(403, {{"error", {{"code", 403}, {"status", "PERMISSION_DENIED"}}}}), true},
        {"not a list", ScriptedAnswer::json(200, {{"document", nullptr}}), true},
        {"no answer in time", ScriptedAnswer::json(200, nlohmann::json::array()).heldBack(), true},
    };
    for (const Case& c : cases) {
        if (c.answer) server.answerOnce(kRunQuery, *c.answer);
        // The first case gets a cloud app that was never initialised and no scripted answer. The
        // others get 300 ms, enough for a local answer and short for the one that is held back.
        auto client = c.initialized ? documents(std::chrono::milliseconds(300))
                                    : std::make_shared<RestCloudDocuments>(std::make_shared<plugins::CloudApp>());
        auto queried = run(client->query({"ads", {{"active", true}}, 1}));
        ASSERT_TRUE(finish(queried)) << c.label;
        EXPECT_TRUE(queried->error) << c.label;

        // Scripted a second time because the direct query has used up the first answer, and the
        // repository sends a query of its own.
        if (c.answer) server.answerOnce(kRunQuery, *c.answer);
        FirestoreAnnouncementRepository repository(client);
        auto fetched = run(repository.fetchPopupAds(20));
        ASSERT_TRUE(finish(fetched)) << c.label;
        // The repository turns the client's error into an empty list, so its callers see no
        // announcements and no exception.
        EXPECT_TRUE(fetched->value && fetched->value->isEmpty()) << c.label;
        // Lets go of answers still held, so none stays pending on the server.
        server.releaseHeld();
    }
}

// The popup query against the Cloud Firestore emulator that test.sh starts where its jar is
// installed (QUORVALEN_FIRESTORE_EMULATOR_HOST).
TEST_F(RestCloudDocumentsTest, TheEmulatorAnswersThePopupQuery) {
    const QString host = qEnvironmentVariable("QUORVALEN_FIRESTORE_EMULATOR_HOST");
    if (host.isEmpty()) GTEST_SKIP() << "no Cloud Firestore emulator: QUORVALEN_FIRESTORE_EMULATOR_HOST is not set";
    // Written before "first" and with priority 5 against 1, so the expected order has to come from
    // the priority and not from the order of writing.
    nlohmann::json later = popupFields("Later");
    later["priority"] = {{"integerValue", "5"}};
    nlohmann::json first = popupFields("First");
    first["priority"] = {{"integerValue", "1"}};
    first["startDate"] = {{"timestampValue", "2020-01-01T00:00:00Z"}};
    nlohmann::json off = popupFields("Off");
    // Matches the type but not the active filter, so it must be missing from the result.
    off["active"] = {{"booleanValue", false}};
    testing::seedEmulator(host, "demo-quorvalen-query", {{"later", later}, {"first", first}, {"off", off}});

    FirestoreAnnouncementRepository repository(std::make_shared<RestCloudDocuments>(initializedApp(host, "demo-quorvalen-query")));
    auto fetched = run(repository.fetchPopupAds(20));
    ASSERT_TRUE(finish(fetched));
    QStringList ids;
    for (const AnnouncementAd& ad : *fetched->value) ids << ad.id;
    EXPECT_EQ(ids, (QStringList{"first", "later"}));
}

// The third row has an offset: 12:00 at +02:00 is 10:00 UTC, the base second, and .000001 s is
// 1000 ns. Likewise .5 gives 500000000 ns. A space in place of the T and a tenth fraction digit
// are refused, not repaired.
TEST(RestCloudValuesTest, TimestampsAndNumbersAreReadAsTheServiceWritesThem) {
    const qint64 base = QDateTime(QDate(2025, 3, 1), QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch();
    struct Case {
        const char* text;
        std::optional<std::pair<qint64, int>> expected;
    } cases[] = {
        {"2025-03-01T10:00:00Z", std::pair<qint64, int>{base, 0}},
        {"2025-03-01T10:00:00.5Z", std::pair<qint64, int>{base, 500000000}},
        {"2025-03-01T12:00:00.000001+02:00", std::pair<qint64, int>{base, 1000}},
        {"2025-03-01 10:00:00Z", std::nullopt},
        {"2025-03-01T10:00:00.1234567891Z", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = RestCloudDocuments::timestampFromText(c.text);
        // Fatal, because the lines below read the expected value whenever a timestamp was parsed.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(read->seconds, c.expected->first) << c.text;
            EXPECT_EQ(read->nanoseconds, c.expected->second) << c.text;
        }
    }
    // Text that is no integer gives an empty value and not 0, which could pass for a real
    // priority.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        RestCloudDocuments::valueFromRest(QJsonObject{{"integerValue", "seven"}})));
    // JSON has no number for infinity, so the service sends it as text and the client must accept
    // text for a double.
    EXPECT_TRUE(std::isinf(std::get<double>(
        RestCloudDocuments::valueFromRest(QJsonObject{{"doubleValue", "Infinity"}}))));
}

}  // namespace
}  // namespace quorvalen
