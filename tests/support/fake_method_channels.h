/*
 * Plays the native side of method channels inside the test. A call is recorded first and then
 * passed to its channel's handler, and the reply, if there is one, is given before invokeMethod
 * returns. Code under test must therefore cope with its callback running during the call itself.
 */
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "platform/method_channels.h"

namespace quorvalen::testing {

// Native handlers played by the test, one per channel. A channel without a handler answers
// notImplemented; a handler that returns nothing leaves the call unanswered.
class FakeMethodChannels : public platform::MethodChannels {
public:
    struct Call {
        QString channel;
        QString method;
        QVariant arguments;
    };
    using Handler = std::function<std::optional<platform::MethodReply>(const QString& method, const QVariant& arguments)>;

    // A second handler for the same channel replaces the first; calls already recorded stay.
    void setHandler(const QString& channel, Handler handler) { handlers_[channel] = std::move(handler); }
    const std::vector<Call>& calls() const { return calls_; }

    void invokeMethod(const QString& channel, const QString& method, const QVariant& arguments,
                      std::function<void(platform::MethodReply)> reply) override {
        // Recorded before the handler lookup, so unanswered and unimplemented calls are listed
        // too, and a handler can find its own call last in calls().
        calls_.push_back({channel, method, arguments});
        const auto it = handlers_.constFind(channel);
        if (it == handlers_.constEnd()) {
            reply(platform::MethodReply{});
            return;
        }
        // An empty optional means `reply` is never called, which lets a test see how the caller
        // behaves while it waits.
        if (auto answer = (*it)(method, arguments)) reply(std::move(*answer));
    }

    static platform::MethodReply success(QVariant value) {
        platform::MethodReply r;
        r.kind = platform::MethodReply::Kind::success;
        r.value = std::move(value);
        return r;
    }
    static platform::MethodReply error(QString code) {
        platform::MethodReply r;
        r.kind = platform::MethodReply::Kind::error;
        r.errorCode = std::move(code);
        return r;
    }

private:
    QHash<QString, Handler> handlers_;
    std::vector<Call> calls_;
};

}  // namespace quorvalen::testing
