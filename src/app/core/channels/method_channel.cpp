/*
 * Turns a callback-style channel call into an awaitable one. The reply callback and the optional
 * timer share one completion: the first to fire settles the result, and a reply after the time-out
 * is dropped.
 */
#include "core/channels/method_channel.h"

#include "core/async/shared_completion.h"
#include "platform/method_channels.h"

namespace quorvalen {

MethodChannel::MethodChannel(QString name, std::shared_ptr<platform::MethodChannels> channels, Scheduler* scheduler,
                             std::optional<Millis> timeout)
    : name_(std::move(name)), channels_(std::move(channels)), scheduler_(scheduler), timeout_(timeout) {}

QCoro::Task<MethodChannel::Result> MethodChannel::invoke(QString method, QVariant arguments) const {
    // Without a registry the default Result is returned, whose outcome is noHandler.
    if (!channels_) co_return Result{};
    SharedCompletion<Result> done;
    TimerHandle timer;
    // Armed before the call goes out, so the limit also counts time spent inside invokeMethod.
    if (scheduler_ && timeout_)
        timer = scheduler_->singleShot(*timeout_, [done]() mutable { done.complete(Result{Outcome::timedOut, {}, {}, {}, {}}); });
    channels_->invokeMethod(name_, method, arguments, [done](platform::MethodReply reply) mutable {
        Result result;
        switch (reply.kind) {
        case platform::MethodReply::Kind::success: result.outcome = Outcome::reply; break;
        case platform::MethodReply::Kind::error: result.outcome = Outcome::platformError; break;
        case platform::MethodReply::Kind::notImplemented: result.outcome = Outcome::noHandler; break;
        }
        result.value = std::move(reply.value);
        result.errorCode = std::move(reply.errorCode);
        result.errorMessage = std::move(reply.errorMessage);
        result.errorDetails = std::move(reply.errorDetails);
        done.complete(std::move(result));
    });
    Result result = co_await done.future();
    // When the reply came first the timer is still pending and is stopped here.
    timer.cancel();
    co_return result;
}

}  // namespace quorvalen
