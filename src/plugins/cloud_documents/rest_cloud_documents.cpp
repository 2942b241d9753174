/*
 * Translates between the platform's query and document types and the JSON of the Firestore REST
 * interface. A query is built into a JSON body, posted through postToCloud at the app's endpoint,
 * and the answer list is turned back into documents field by field. Values are typed in both
 * directions by a single key such as "integerValue" or "stringValue". The translating functions
 * keep no state, so they work without an app or a network; the query itself needs the app's
 * endpoints to be set first.
 */
#include "cloud_documents/rest_cloud_documents.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>
#include <limits>
#include <stdexcept>

#include "cloud_core/cloud_app.h"
#include "cloud_core/cloud_rest.h"

namespace quorvalen::plugins {
namespace {

using platform::CloudValue;

// Wraps a value in the object that names its type, so the text abc becomes {"stringValue":"abc"}.
// The other kinds, such as timestamps and composites, throw, which ends the query before anything
// is sent.
QJsonObject restValue(const CloudValue& value) {
    QJsonObject rest;
    if (std::holds_alternative<bool>(value)) {
        rest.insert("booleanValue", std::get<bool>(value));
    } else if (std::holds_alternative<qint64>(value)) {
        // The 64-bit integer travels as text because a JSON number read as a double is exact only
        // up to 2^53; 9007199254740993 would come back as 9007199254740992.
        rest.insert("integerValue", QString::number(std::get<qint64>(value)));
    } else if (std::holds_alternative<double>(value)) {
        rest.insert("doubleValue", std::get<double>(value));
    } else if (std::holds_alternative<QString>(value)) {
        rest.insert("stringValue", std::get<QString>(value));
    } else {
        throw std::runtime_error("cloud_documents: a query compares only bools, numbers and texts");
    }
    return rest;
}

// Builds one equality condition; runQueryBody uses it alone or as a member of an AND.
QJsonObject fieldFilter(const QString& field, const CloudValue& value) {
    QJsonObject filter;
    filter.insert("field", QJsonObject{{"fieldPath", field}});
    filter.insert("op", "EQUAL");
    filter.insert("value", restValue(value));
    return QJsonObject{{"fieldFilter", filter}};
}

// Gives nested values as one-line JSON text with their inner type keys kept. A value that is
// neither array nor object turns into "{}".
QString compactText(const QJsonValue& value) {
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

}  // namespace

RestCloudDocuments::RestCloudDocuments(std::shared_ptr<CloudApp> app, std::chrono::milliseconds requestLimit)
    : app_(std::move(app)), requestLimit_(requestLimit) {}

// Builds the "structuredQuery" object. Collection "presets" with no conditions and limit 5 asks
// from collectionId "presets" with "limit":5 and has no "where" at all.
QByteArray RestCloudDocuments::runQueryBody(const platform::CloudQuery& query) {
    QJsonObject structured;
    structured.insert("from", QJsonArray{QJsonObject{{"collectionId", query.collection}}});
    QJsonArray filters;
    for (const auto& [field, value] : query.equals) filters.append(fieldFilter(field, value));
    // A single condition stands directly under "where"; two or more are joined by a composite AND,
    // and with none the key is left out so that the whole collection matches.
    if (filters.size() == 1) {
        structured.insert("where", filters.first());
    } else if (filters.size() > 1) {
        structured.insert("where", QJsonObject{{"compositeFilter", QJsonObject{{"op", "AND"}, {"filters", filters}}}});
    }
    // Zero or a negative limit means no limit, so the key is not sent.
    if (query.limit > 0) structured.insert("limit", query.limit);
    return QJsonDocument(QJsonObject{{"structuredQuery", structured}}).toJson(QJsonDocument::Compact);
}

// Splits the text into whole seconds, fraction and offset, because QDateTime keeps only
// milliseconds and would lose the finer decimals. "2024-05-01T10:00:00.5+02:00" gives the seconds
// of 08:00:00 UTC and 500000000 nanoseconds.
std::optional<platform::CloudTimestamp> RestCloudDocuments::timestampFromText(const QString& text) {
    static const QRegularExpression form(
        R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(?:\.(\d{1,9}))?(Z|[+-]\d\d:\d\d)$)");
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    // The offset is joined back to the whole seconds so that the epoch value comes out in UTC.
    const QDateTime whole = QDateTime::fromString(match.captured(1) + match.captured(3), Qt::ISODate);
    // The pattern checks digits only; a date such as month 13 passes it and is rejected here.
    if (!whole.isValid()) return std::nullopt;
    platform::CloudTimestamp timestamp;
    timestamp.seconds = whole.toSecsSinceEpoch();
    // Padding on the right turns decimals into nanoseconds: "25" becomes "250000000", and a
    // missing fraction becomes nine zeros, which is 0.
    timestamp.nanoseconds = match.captured(2).leftJustified(9, '0').toInt();
    return timestamp;
}

// Looks for the type key and converts what stands under it. An unknown type, a null or a value
// that is not an object gives a default CloudValue rather than an error, so one odd field does not
// fail the whole answer.
platform::CloudValue RestCloudDocuments::valueFromRest(const QJsonValue& value) {
    const QJsonObject typed = value.toObject();
    if (typed.contains("booleanValue")) return typed.value("booleanValue").toBool();
    if (typed.contains("integerValue")) {
        const QJsonValue integer = typed.value("integerValue");
        bool ok = true;
        // Integers are expected as text but plain JSON numbers are read too; text that is no
        // number or exceeds 64 bits clears ok and gives the default value.
        const qint64 number = integer.isString() ? integer.toString().toLongLong(&ok) : integer.toInteger();
        return ok ? CloudValue(number) : CloudValue();
    }
    if (typed.contains("doubleValue")) {
        const QJsonValue number = typed.value("doubleValue");
        // The service writes NaN and the infinities as texts.
        if (number.isString()) {
            const QString text = number.toString();
            if (text == "Infinity") return CloudValue(std::numeric_limits<double>::infinity());
            if (text == "-Infinity") return CloudValue(-std::numeric_limits<double>::infinity());
            // Any text other than the two infinities is read as NaN.
            return CloudValue(std::numeric_limits<double>::quiet_NaN());
        }
        return CloudValue(number.toDouble());
    }
    if (typed.contains("stringValue")) return typed.value("stringValue").toString();
    // A reference becomes plain text holding its full path, no longer distinguishable from a
    // string value.
    if (typed.contains("referenceValue")) return typed.value("referenceValue").toString();
    if (typed.contains("timestampValue")) {
        const auto timestamp = timestampFromText(typed.value("timestampValue").toString());
        return timestamp ? CloudValue(*timestamp) : CloudValue();
    }
    // Arrays, maps and points are not unpacked; they are passed on as JSON text inside a
    // CloudComposite, and bytes as the text they arrived in.
    if (typed.contains("arrayValue")) return platform::CloudComposite{compactText(typed.value("arrayValue"))};
    if (typed.contains("mapValue")) return platform::CloudComposite{compactText(typed.value("mapValue"))};
    if (typed.contains("geoPointValue")) return platform::CloudComposite{compactText(typed.value("geoPointValue"))};
    if (typed.contains("bytesValue")) return platform::CloudComposite{typed.value("bytesValue").toString()};
    return CloudValue();
}

// Runs one query from check to parsed documents. The coroutine uses network_ while it waits, so
// this object must stay alive until the query ends.
QCoro::Task<QList<platform::CloudDocument>> RestCloudDocuments::query(platform::CloudQuery query) {
    if (!app_ || !app_->endpoints()) throw std::runtime_error("cloud_documents: the cloud app is not initialised");
    // A copy keeps the project and key steady for this query even if the app's endpoints change
    // during the wait.
    const CloudEndpoints endpoints = *app_->endpoints();
    QUrl url = endpoints.firestore;
    url.setPath(QString("/v1/projects/%1/databases/(default)/documents:runQuery").arg(endpoints.projectId));
    url.setQuery(QUrlQuery{{"key", endpoints.apiKey}});
    CloudRestAnswer answer;
    try {
        // A named request: the compiler mishandles braced temporaries inside co_await.
        CloudRestRequest request{url, "application/json", runQueryBody(query), {}};
        answer = co_await postToCloud(network_, std::move(request), requestLimit_);
    } catch (const CloudRestNoAnswer& error) {
        // Rethrown as a plain runtime_error, so callers need not know the REST layer's exception
        // type.
        throw std::runtime_error(std::string("cloud_documents: no answer: ") + error.what());
    }
    // Redirects land here as well, since postToCloud does not follow them.
    if (answer.status < 200 || answer.status >= 300)
        throw std::runtime_error("cloud_documents: the query was refused with HTTP " + std::to_string(answer.status));
    co_return documentsFromAnswer(answer.body);
}

// Each list entry may carry one "document"; its fields are converted one by one with
// valueFromRest. An empty list gives no documents and is no error, while a body that is not JSON
// fails the array test and throws.
QList<platform::CloudDocument> RestCloudDocuments::documentsFromAnswer(const QByteArray& body) {
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (!json.isArray()) throw std::runtime_error("cloud_documents: the answer is not a list of results");
    QList<platform::CloudDocument> documents;
    for (const QJsonValue& result : json.array()) {
        const QJsonObject document = result.toObject().value("document").toObject();
        const QString name = document.value("name").toString();
        if (name.isEmpty()) continue;  // a result without a document (read time only)
        platform::CloudDocument read;
        // The id is the last part of the resource name: ".../documents/presets/abc" gives "abc".
        read.id = name.section('/', -1);
        const QJsonObject fields = document.value("fields").toObject();
        for (auto field = fields.begin(); field != fields.end(); ++field)
            read.fields.insert(field.key(), valueFromRest(field.value()));
        documents.append(std::move(read));
    }
    return documents;
}

}  // namespace quorvalen::plugins
