#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <stdexcept>

#include "core/channels/method_channel.h"
#include "core/channels/method_channel_errors.h"
#include "platform/method_channels.h"

namespace quorvalen {

inline constexpr const char* kKivoStorageChannel = "kivo_dj/storage";

// A platform error of "kivo_dj/storage": "UsbStorageException(<code>): <message>".
class UsbStorageException : public std::runtime_error {
public:
    UsbStorageException(const QString& code, const QString& message);
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }

private:
    QString code_;
    QString message_;
};

// A call with no native side on this platform; passes through unchanged.
using StorageChannelMissing = MethodChannelMissing;

// One call of the storage channel: the reply; a platform error is thrown as UsbStorageException
// or PlatformCallError, a missing native side as StorageChannelMissing.
QCoro::Task<QVariant> invokeStorage(const MethodChannel& channel, QString method, QVariant arguments,
                                    bool asUsbStorageException);

class UsbStorage {
public:
    explicit UsbStorage(std::shared_ptr<platform::MethodChannels> channels);
    QCoro::Task<void> excludeFromBackup(QString folder);

private:
    MethodChannel channel_;
};

// The storage channel's desktop side: "excludeFromBackup" succeeds and does nothing (there is no
// device backup here); every other call goes on to inner, or has no handler without one. On phones
// inner is given back as it is.
std::shared_ptr<platform::MethodChannels> withDesktopStorageSide(std::shared_ptr<platform::MethodChannels> inner);

}  // namespace quorvalen
