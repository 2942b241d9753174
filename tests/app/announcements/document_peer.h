#pragma once

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <nlohmann/json.hpp>
#include <string>

#include "support/local_http_server.h"

namespace quorvalen::testing {

// The document database's REST as the announcements read it: the query path, documents as the
// service writes them, and documents written into the emulator.
inline constexpr const char* kRunQueryPath = "/v1/projects/demo-quorvalen/databases/(default)/documents:runQuery";

inline nlohmann::json restDocument(const std::string& id, nlohmann::json fields) {
    return {{"document",
             {{"name", "projects/demo-quorvalen/databases/(default)/documents/ads/" + id},
              {"fields", std::move(fields)},
              {"createTime", "2025-01-01T00:00:00Z"}}},
            {"readTime", "2025-03-07T12:00:00Z"}};
}

inline nlohmann::json popupFields(const std::string& title, const std::string& description = "Text") {
    return {{"title", {{"stringValue", title}}},
            {"description", {{"stringValue", description}}},
            {"active", {{"booleanValue", true}}},
            {"type", {{"stringValue", "popup"}}}};
}

// Empties the project's database in the emulator, then writes the "ads" documents as its owner.
// Tests running side by side each take their own project.
inline void seedEmulator(const QString& host, const QString& project,
                         const std::vector<std::pair<std::string, nlohmann::json>>& ads) {
    QNetworkAccessManager network;
    const auto send = [&](const QByteArray& method, const QString& path, const nlohmann::json& body) {
        QNetworkRequest request(QUrl(QString("http://%1%2").arg(host, path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer owner");
        QNetworkReply* reply = network.sendCustomRequest(request, method, QByteArray::fromStdString(body.dump()));
        // The emulator is slow to answer on a loaded machine; seeding is not what the tests measure.
        EXPECT_TRUE(LocalHttpServer::waitFor([&] { return reply->isFinished(); }, 30000));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << path.toStdString();
        reply->deleteLater();
    };
    const QString documents = QString("/v1/projects/%1/databases/(default)/documents").arg(project);
    send("DELETE", "/emulator" + documents, nullptr);
    for (const auto& [id, fields] : ads)
        send("POST", documents + "/ads?documentId=" + QString::fromStdString(id), {{"fields", fields}});
}

}  // namespace quorvalen::testing
