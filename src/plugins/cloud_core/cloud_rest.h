#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>
#include <chrono>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;

namespace quorvalen::plugins {

struct CloudRestAnswer {
    int status = 0;
    QByteArray body;
};

// No complete answer: the connection failed, the time ran out or the body was too large.
class CloudRestNoAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CloudRestRequest {
    QUrl url;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

// Answers larger than this are dropped as no answer.
constexpr qint64 kCloudRestBodyLimit = 4 * 1024 * 1024;

// POSTs the request and reads the whole answer within the limit. Throws CloudRestNoAnswer.
QCoro::Task<CloudRestAnswer> postToCloud(QNetworkAccessManager& network, CloudRestRequest request,
                                         std::chrono::milliseconds limit);

}  // namespace quorvalen::plugins
