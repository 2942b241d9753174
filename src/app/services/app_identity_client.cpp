/*
 * Passes requests to an inner client, with the update gate's identity headers added on the way out
 * and a 426 body handed to the gate on the way back. Other answers, and every answer when no gate
 * is registered, go to the caller with their body unread.
 */
#include "services/app_identity_client.h"

#include <QDebug>
#include <nlohmann/json.hpp>

#include "core/json/utf8_json.h"
#include "services/app_update_gate.h"

namespace quorvalen {

namespace {

constexpr int kUpgradeRequired = 426;

std::optional<nlohmann::json> decodeReport(const QByteArray& bytes) {
    QString error;
    std::optional<nlohmann::json> report = decodeUtf8Json(bytes, nullptr, &error);
    if (!report) qWarning().noquote() << "app_identity_client: 426 without a readable body: " + error;
    return report;
}

}  // namespace

AppIdentityClient::AppIdentityClient() : inner_(makeHttpClient()) {}

AppIdentityClient::AppIdentityClient(std::unique_ptr<HttpClient> inner) : inner_(std::move(inner)) {}

QCoro::Task<HttpResponse> AppIdentityClient::send(HttpRequest request) {
    // One gate for the whole request: its headers and its 426 report.
    const std::shared_ptr<AppUpdateGate> gate = appUpdateGate();
    if (gate) {
        const HttpHeaders identity = gate->identityHeaders();
        for (const auto& [name, value] : identity.fields()) request.headers.set(name, value);
    }
    auto sending = inner_->send(std::move(request));
    HttpResponse response = co_await std::move(sending);
    if (!gate || response.status != kUpgradeRequired) co_return response;

    auto reading = response.body->readAll();
    const QByteArray bytes = co_await std::move(reading);
    gate->reportUpdateRequired(decodeReport(bytes));
    // readAll() has used up the body, so the caller gets a new one over the same bytes, and a
    // content length that matches them.
    response.contentLength = bytes.size();
    response.body = HttpBody::of(bytes);
    co_return response;
}

}  // namespace quorvalen
