/*
 * Carries single calls over the storage channel and turns each outcome into a value or an
 * exception. invokeStorage() is the common path: it awaits the channel and maps platform errors to
 * the type the caller asked for. On systems other than Android and iOS, a wrapper around the
 * channels answers the backup call itself, so UsbStorage::excludeFromBackup() completes there
 * without a native side.
 */
#include "screens/kivo_dj/library/usb_storage.h"

#include <QVariantMap>

#include "screens/kivo_dj/services/kivo_dj_library.h"

namespace quorvalen {

namespace {
class DesktopStorageChannels final : public platform::MethodChannels {
public:
    explicit DesktopStorageChannels(std::shared_ptr<platform::MethodChannels> inner) : inner_(std::move(inner)) {}

    void invokeMethod(const QString& channel, const QString& method, const QVariant& arguments,
                      std::function<void(platform::MethodReply)> reply) override {
        // Both names have to match, so the same method name on another channel still goes to
        // inner_.
        if (channel == QLatin1String(kKivoStorageChannel) && method == QLatin1String("excludeFromBackup")) {
            platform::MethodReply done;
            done.kind = platform::MethodReply::Kind::success;
            // Answered before invokeMethod() returns, so a caller must be ready for its callback
            // to run during the call.
            reply(done);
            return;
        }
        if (inner_) {
            inner_->invokeMethod(channel, method, arguments, std::move(reply));
            return;
        }
        reply(platform::MethodReply{});
    }

private:
    std::shared_ptr<platform::MethodChannels> inner_;
};
}  // namespace

UsbStorageException::UsbStorageException(const QString& code, const QString& message)
    : std::runtime_error(("UsbStorageException(" + code + "): " + message).toStdString()), code_(code), message_(message) {}

QCoro::Task<QVariant> invokeStorage(const MethodChannel& channel, QString method, QVariant arguments,
                                    bool asUsbStorageException) {
    // Copied because method is moved into the call below, while the exception at the end still
    // needs the name.
    const QString name = method;
    auto invoking = channel.invoke(std::move(method), std::move(arguments));
    MethodChannel::Result result = co_await std::move(invoking);
    switch (result.outcome) {
        case MethodChannel::Outcome::reply:
            co_return result.value;
        case MethodChannel::Outcome::platformError:
            if (asUsbStorageException) throw UsbStorageException(result.errorCode, result.errorMessage);
            throw PlatformCallError(result.errorCode, result.errorMessage);
        // A timeout is treated like a missing handler: both leave the switch and throw
        // StorageChannelMissing with the method and channel name.
        case MethodChannel::Outcome::noHandler:
        case MethodChannel::Outcome::timedOut:
            break;
    }
    throw StorageChannelMissing(name, channel.name());
}

UsbStorage::UsbStorage(std::shared_ptr<platform::MethodChannels> channels)
    : channel_(QString::fromLatin1(kKivoStorageChannel), std::move(channels)) {}

QCoro::Task<void> UsbStorage::excludeFromBackup(QString folder) {
    auto calling = invokeStorage(channel_, QStringLiteral("excludeFromBackup"),
                                 QVariantMap{{QStringLiteral("path"), folder}}, true);
    // The reply's value is dropped; returning without an exception is the sign of success.
    co_await std::move(calling);
}

// inner may be null on the desktop, where calls other than the backup one then get a default
// reply; on phones a null inner is returned as null.
std::shared_ptr<platform::MethodChannels> withDesktopStorageSide(std::shared_ptr<platform::MethodChannels> inner) {
    const QString system = kivoDjOperatingSystemName();
    if (system == QLatin1String("android") || system == QLatin1String("ios")) return inner;
    return std::make_shared<DesktopStorageChannels>(std::move(inner));
}

}  // namespace quorvalen
