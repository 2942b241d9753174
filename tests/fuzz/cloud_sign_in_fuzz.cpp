// The identity service's answers as the sign-in reads them: the status (first line) and the body. A
// refusal is a CloudAuthError; an accepted answer gives its user and a token expiry that is never
// before the answer.
#include <QJsonArray>

#include "cloud_auth/rest_cloud_auth.h"
#include "fuzz_support.h"

using namespace quorvalen;
using plugins::RestCloudAuth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const QByteArray input = fuzz::bytesOf(data, size);
    const qsizetype cut = input.indexOf('\n');
    const int status = cut < 0 ? 200 : input.left(cut).toInt();
    const QByteArray body = cut < 0 ? input : input.mid(cut + 1);
    QJsonObject answer;
    try {
        answer = RestCloudAuth::answerObject(status, body);
    } catch (const platform::CloudAuthError&) {
        return 0;
    }
    fuzz::check(status >= 200 && status < 300, "a refusal read as an answer");
    const RestCloudAuth::Millis now(5'000'000);
    for (const char* key : {"expiresIn", "expires_in"})
        fuzz::check(RestCloudAuth::expiryFrom(answer.value(QLatin1String(key)), now) >= now, "a token expiring before it came");
    const QJsonArray users = answer.value("users").toArray();
    if (!users.isEmpty()) RestCloudAuth::userOfRecord(users.first().toObject());
    return 0;
}
