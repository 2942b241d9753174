/*
 * Fetches the phone's audio list, asks for access and copies chosen tracks into files, each
 * through a call on the storage channel. Replies arrive as loosely typed QVariants, so they are
 * checked field by field before they become PhoneAudioTrack or PickedFile values. The calls pass
 * false to invokeStorage(), which makes platform errors arrive as PlatformCallError. Only copy()
 * leaves something behind, and it undoes its own work on failure.
 */
#include "screens/kivo_dj/library/phone_audio.h"

#include <QFile>
#include <QVariantMap>
#include <stdexcept>

#include "screens/kivo_dj/library/usb_storage.h"

namespace quorvalen {

namespace {
// Tests the exact type because QVariant::toString() would turn a number into text and a missing
// key into an empty string. An empty string that is really present is accepted.
QString requiredText(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::QString)
        throw std::invalid_argument(std::string("Phone audio entry without text ") + key);
    return value.toString();
}

// Has to be asked before toLongLong(), which would also convert text, doubles and booleans without
// complaint. Both 32 and 64 bit types count, since the width depends on how the reply was decoded.
bool isInteger(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}
}  // namespace

PhoneAudio::PhoneAudio(std::shared_ptr<platform::MethodChannels> channels)
    : channel_(QString::fromLatin1(kKivoStorageChannel), std::move(channels)) {}

PhoneAudioTrack PhoneAudio::track(const QVariant& entry) {
    if (entry.typeId() != QMetaType::QVariantMap) throw std::invalid_argument("Phone audio entry is not a map");
    const QVariantMap map = entry.toMap();
    PhoneAudioTrack track;
    track.location = requiredText(map, "uri");
    track.fileName = requiredText(map, "name");
    track.title = requiredText(map, "title");
    const QVariant artist = map.value(QStringLiteral("artist"));
    // A missing or null artist leaves the optional empty; a value of another type is an error
    // instead of an unknown artist.
    if (artist.isValid() && !artist.isNull()) {
        if (artist.typeId() != QMetaType::QString) throw std::invalid_argument("Phone audio artist is not text");
        track.artist = artist.toString();
    }
    const QVariant duration = map.value(QStringLiteral("durationMs"));
    if (!isInteger(duration)) throw std::invalid_argument("Phone audio entry without integer durationMs");
    track.duration = std::chrono::milliseconds(duration.toLongLong());
    return track;
}

QCoro::Task<QList<PhoneAudioTrack>> PhoneAudio::list() {
    auto calling = invokeStorage(channel_, QStringLiteral("listPhoneAudio"), {}, false);
    const QVariant reply = co_await std::move(calling);
    // No reply value is a failure, whereas an empty list is a valid answer and gives no tracks.
    if (reply.isNull() || !reply.isValid())
        throw PlatformCallError(QStringLiteral("phone_audio_failed"), QStringLiteral("No phone audio list"));
    if (reply.typeId() != QMetaType::QVariantList) throw std::invalid_argument("Phone audio reply is not a list");
    QList<PhoneAudioTrack> tracks;
    // One malformed entry throws out of the loop, so callers get the whole list or none of it.
    for (const QVariant& entry : reply.toList()) tracks.append(track(entry));
    co_return tracks;
}

QCoro::Task<bool> PhoneAudio::requestPermission() {
    auto calling = invokeStorage(channel_, QStringLiteral("requestPhoneAudioPermission"), {}, false);
    const QVariant reply = co_await std::move(calling);
    // Anything but a real boolean true counts as refused, including an empty reply.
    co_return reply.typeId() == QMetaType::Bool && reply.toBool();
}

QCoro::Task<bool> PhoneAudio::openSettings() {
    auto calling = invokeStorage(channel_, QStringLiteral("openLibrarySettings"), {}, false);
    const QVariant reply = co_await std::move(calling);
    co_return reply.typeId() == QMetaType::Bool && reply.toBool();
}

// The tracks are taken by value because the coroutine goes on after the caller's argument may be
// gone.
QCoro::Task<QList<PickedFile>> PhoneAudio::copy(QList<PhoneAudioTrack> tracks) {
    QList<PickedFile> copies;
    std::exception_ptr failure;
    try {
        for (const PhoneAudioTrack& track : tracks) {
            // Awaited inside the loop, so the next copy is asked for only after the previous reply
            // has come; this keeps the copies in the order of the tracks.
            auto calling = invokeStorage(channel_, QStringLiteral("copyImportDocument"),
                                         QVariantMap{{QStringLiteral("documentUri"), track.location},
                                                     {QStringLiteral("name"), track.fileName}},
                                         false);
            const QVariant reply = co_await std::move(calling);
            if (reply.typeId() != QMetaType::QVariantMap)
                throw PlatformCallError(QStringLiteral("copy_failed"), QStringLiteral("No copy of ") + track.fileName);
            const QVariantMap map = reply.toMap();
            const QVariant path = map.value(QStringLiteral("path"));
            if (path.typeId() != QMetaType::QString || !isInteger(map.value(QStringLiteral("sizeBytes"))))
                throw std::invalid_argument("Phone copy reply without path and sizeBytes");
            // Reached only after the reply passed its checks, so copies holds just the files that
            // the cleanup below may delete.
            copies.append(PickedFile{path.toString(), track.fileName});
        }
    } catch (...) {
        // Catches everything, so the cleanup also runs for malformed replies and a missing
        // channel, not only for platform errors.
        failure = std::current_exception();
    }
    // If the third of five tracks fails, the first two copies are deleted, the last two are never
    // requested and the caller gets the original exception.
    if (failure) {
        for (const PickedFile& made : copies)
            if (QFile::exists(made.path)) QFile::remove(made.path);
        std::rethrow_exception(failure);
    }
    co_return copies;
}

}  // namespace quorvalen
