#pragma once

#include <QJsonValue>
#include <QNetworkAccessManager>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/cloud_documents.h"

namespace quorvalen::plugins {

class CloudApp;

// Queries of the document database through its REST "runQuery" at the cloud app's endpoints.
// Before the app is initialised, on no answer, a refusal or an unreadable answer, the query throws
// std::runtime_error.
class RestCloudDocuments final : public platform::CloudDocuments {
public:
    static constexpr std::chrono::milliseconds kRequestLimit{30000};

    explicit RestCloudDocuments(std::shared_ptr<CloudApp> app, std::chrono::milliseconds requestLimit = kRequestLimit);

    QCoro::Task<QList<platform::CloudDocument>> query(platform::CloudQuery query) override;

    // The request body of a query and the typed value of one REST field value.
    static QByteArray runQueryBody(const platform::CloudQuery& query);
    static platform::CloudValue valueFromRest(const QJsonValue& value);
    // The documents of a "runQuery" answer body; throws std::runtime_error when it is not a list.
    static QList<platform::CloudDocument> documentsFromAnswer(const QByteArray& body);
    // "2024-05-01T10:00:00.123456789Z" (any offset, up to nine decimals); none when unreadable.
    static std::optional<platform::CloudTimestamp> timestampFromText(const QString& text);

private:
    std::shared_ptr<CloudApp> app_;
    std::chrono::milliseconds requestLimit_;
    QNetworkAccessManager network_;
};

}  // namespace quorvalen::plugins
