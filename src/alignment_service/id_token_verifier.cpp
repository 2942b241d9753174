/*
 * Decides whether an ID token signs in an account, first from the token's own claims and then by
 * asking the Auth emulator. A token whose claims fail is refused without a request. A failed
 * request or an unexpected status yields "unchecked" instead of "refused", so that an outage is
 * not mistaken for a bad token. The account is accepted only when the emulator's answer names the
 * same subject as the claims.
 */
#include "id_token_verifier.h"

#include <QDateTime>
#include <QDebug>
#include <QUrlQuery>

#include "core/http/http_address.h"
#include "core/http/http_client.h"
#include "core/json/bounded_json.h"
#include "services/cloud_options.h"

namespace quorvalen::alignment_service {

using nlohmann::json;

namespace {

constexpr Millis kLookupLimit{5000};
// Compared with the size of a std::string, so the limit counts UTF-8 bytes, not characters.
constexpr int kMaxSubjectLength = 128;

// Decoding stops at the first invalid character instead of skipping it, and what parses to
// something other than an object gives nothing, so callers can look up keys directly.
std::optional<json> jwtPart(const QByteArray& part) {
    const auto decoded = QByteArray::fromBase64Encoding(
        part, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    json value = parseJsonOrDiscarded(decoded.decoded.toStdString());
    if (!value.is_object()) return std::nullopt;
    return value;
}

std::optional<qint64> secondsOf(const json& claims, const char* key) {
    const auto it = claims.find(key);
    if (it == claims.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    // The bound keeps the conversion to qint64 in range, and the negated form also turns away NaN.
    // Fractions are cut off: 1000.9 becomes 1000.
    if (!(value >= 0 && value < 1e15)) return std::nullopt;
    return qint64(value);
}

}  // namespace

std::optional<AuthEmulatorAccess> AuthEmulatorAccess::fromOptionsFile(const QString& path) {
    const DefaultFirebaseOptions options = DefaultFirebaseOptions::fromFile(path);
    const std::optional<QUrl> base = loopbackHttpUrl(options.authEmulatorHost);
    // The project id is judged and stored trimmed: a blank one counts as none, and the stored one
    // is later compared exactly with the claims.
    if (!base || options.projectId.trimmed().isEmpty()) return std::nullopt;
    return AuthEmulatorAccess{*base, options.projectId.trimmed(), options.apiKey};
}

// The scheduler is held by reference and must outlive the verifier.
IdTokenVerifier::IdTokenVerifier(AuthEmulatorAccess access, Scheduler& scheduler)
    : access_(std::move(access)), scheduler_(scheduler) {}

std::optional<QString> IdTokenVerifier::subjectOfClaims(const QByteArray& token, const QString& projectId,
                                                        qint64 nowSeconds) {
    // Splitting keeps empty parts, so an unsigned token of the form "header.claims." still counts
    // as three.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || projectId.isEmpty()) return std::nullopt;
    const std::optional<json> header = jwtPart(parts[0]);
    const std::optional<json> claims = jwtPart(parts[1]);
    if (!header || !claims) return std::nullopt;
    const std::string project = projectId.toStdString();
    // A claim that is absent or not a string becomes nullopt, which compares unequal to a string,
    // so a missing issuer or audience fails just like a wrong one.
    const auto text = [&](const char* key) {
        const auto it = claims->find(key);
        return it != claims->end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
    };
    const std::optional<std::string> subject = text("sub");
    const std::optional<qint64> issued = secondsOf(*claims, "iat");
    const std::optional<qint64> expires = secondsOf(*claims, "exp");
    const std::optional<qint64> authenticated = secondsOf(*claims, "auth_time");
    if (text("iss") != "https://securetoken.google.com/" + project || text("aud") != project) return std::nullopt;
    if (!subject || subject->empty() || subject->size() > kMaxSubjectLength) return std::nullopt;
    // The claim may be absent, but once present it must equal the subject; a non-string value is
    // refused too.
    if (claims->contains("user_id") && text("user_id") != subject) return std::nullopt;
    // The bounds differ: at time 1000 a token issued at 1000 passes, while one expiring at 1000 is
    // already refused.
    if (!issued || *issued > nowSeconds || !expires || *expires <= nowSeconds) return std::nullopt;
    // An absent auth_time is accepted, but one that is present and malformed or in the future is
    // not.
    if (claims->contains("auth_time") && (!authenticated || *authenticated > nowSeconds)) return std::nullopt;
    return QString::fromStdString(*subject);
}

QCoro::Task<CheckedToken> IdTokenVerifier::verify(QString token) {
    const QByteArray raw = token.toUtf8();
    const std::optional<QString> subject =
        subjectOfClaims(raw, access_.projectId, QDateTime::currentSecsSinceEpoch());
    if (!subject) co_return CheckedToken{TokenVerdict::refused, {}};

    QUrl url = access_.base;
    url.setPath(QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:lookup"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), access_.apiKey);
    url.setQuery(query);
    // dump() throws on invalid UTF-8; raw comes from toUtf8(), so that cannot happen here, outside
    // the try block.
    HttpRequest request{"POST", url, {}, QByteArray::fromStdString(json{{"idToken", raw.toStdString()}}.dump()), {}};
    request.headers.set("Content-Type", "application/json");
    std::unique_ptr<HttpClient> client = makeHttpClient();
    HttpResult result;
    try {
        result = co_await fetchWithin(*client, std::move(request), scheduler_, kLookupLimit);
    } catch (const std::exception& error) {
        qWarning().noquote() << "id_token_verifier: the Auth emulator did not answer:" << error.what();
        co_return CheckedToken{TokenVerdict::unchecked, {}};
    }
    // 400 is the emulator's answer for a token it does not take (unknown account, revoked, disabled).
    if (result.status == 400) co_return CheckedToken{TokenVerdict::refused, {}};
    // A status such as 500 says nothing about the token, so the verdict stays open.
    if (result.status != 200) {
        qWarning().noquote() << "id_token_verifier: the Auth emulator answered" << result.status;
        co_return CheckedToken{TokenVerdict::unchecked, {}};
    }
    const json answer = parseJsonOrDiscarded(result.body.toStdString());
    const json users = answer.is_object() ? answer.value("users", json()) : json();
    // The lookup must name exactly one account; an unparsable answer or one without "users" ends
    // here as null and is refused.
    if (!users.is_array() || users.size() != 1 || !users[0].is_object()) co_return CheckedToken{TokenVerdict::refused, {}};
    const json& user = users[0];
    const bool disabled = user.value("disabled", json(false)) == json(true);
    // Values are compared as JSON, so a missing localId is null and cannot match the subject,
    // while a missing "disabled" counts as enabled.
    if (disabled || user.value("localId", json()) != json(subject->toStdString())) co_return CheckedToken{TokenVerdict::refused, {}};
    co_return CheckedToken{TokenVerdict::accepted, *subject};
}

}  // namespace quorvalen::alignment_service
