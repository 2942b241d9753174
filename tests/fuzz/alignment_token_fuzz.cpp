// The alignment service's reading of a request's bearer token: the "Authorization" header is the input.
// A token whose claims hold names a subject of at most 128 characters, and holds only for its project
// and only between its issue and its expiry.
#include "alignment_sessions.h"
#include "fuzz_support.h"
#include "id_token_verifier.h"

using namespace quorvalen;
using namespace quorvalen::alignment_service;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    ServiceRequest request;
    request.method = "GET";
    request.path = "/v1/sessions";
    request.authorization = fuzz::bytesOf(data, size);
    const QString token = AlignmentSessions::bearerToken(request);
    fuzz::check(token == token.trimmed(), "a token read with the spaces around it");
    fuzz::check(token.isEmpty() || request.authorization.startsWith("Bearer "), "a token read from another scheme");

    const QByteArray raw = token.toUtf8();
    const QString project = QStringLiteral("quorvalen-fuzz");
    constexpr qint64 kNow = 1'700'000'000;
    const std::optional<QString> subject = IdTokenVerifier::subjectOfClaims(raw, project, kNow);
    if (!subject) return 0;
    fuzz::check(!subject->isEmpty() && subject->toUtf8().size() <= 128, "a subject that is empty or too long");
    fuzz::check(!IdTokenVerifier::subjectOfClaims(raw, project + QStringLiteral("-other"), kNow),
                "a token taken for a project it was not issued for");
    fuzz::check(!IdTokenVerifier::subjectOfClaims(raw, QString(), kNow), "a token taken for no project");
    fuzz::check(!IdTokenVerifier::subjectOfClaims(raw, project, -1), "a token taken before it was issued");
    fuzz::check(!IdTokenVerifier::subjectOfClaims(raw, project, 1'000'000'000'000'000), "a token that never expires");
    return 0;
}
