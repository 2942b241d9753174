/*
 * Asks the platform for the media volume, or asks it to raise the volume, and turns either answer
 * into a reading. Both requests go through call(), which waits on the method channel and reduces
 * its failures to none. readingFromAnswer() then interprets the reply and prefers whole steps over
 * a plain level.
 */
#include "screens/ai_alignment/services/phone_volume.h"

#include <QDebug>
#include <QVariantMap>
#include <cmath>
#include <limits>

namespace quorvalen {

namespace {

// Covers the integer widths listed here. A bool or a numeric string does not count, although
// QVariant could convert both.
bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

bool isNumber(const QVariant& v) {
    return isInteger(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

}  // namespace

PhoneVolume::PhoneVolume(std::shared_ptr<platform::MethodChannels> channels, Scheduler& scheduler)
    : channel_(QString::fromLatin1(kChannelName), std::move(channels), &scheduler, kTimeout) {}

QCoro::Task<std::optional<PhoneVolumeReading>> PhoneVolume::read() const {
    auto answered = call(QStringLiteral("read"), QVariant());
    co_return co_await std::move(answered);
}

QCoro::Task<std::optional<PhoneVolumeReading>> PhoneVolume::raiseTo(int step) const {
    // The answer is parsed like that of read(), so the caller gets the volume the platform reports
    // and not the step it asked for.
    auto answered = call(QStringLiteral("raiseTo"), QVariantMap{{"step", step}});
    co_return co_await std::move(answered);
}

QCoro::Task<std::optional<PhoneVolumeReading>> PhoneVolume::call(QString method, QVariant arguments) const {
    auto invoked = channel_.invoke(method, arguments);
    const MethodChannel::Result result = co_await std::move(invoked);
    switch (result.outcome) {
    // A missing handler or a timeout gives none silently; an error from the platform is also
    // logged.
    case MethodChannel::Outcome::noHandler:
    case MethodChannel::Outcome::timedOut: co_return std::nullopt;
    case MethodChannel::Outcome::platformError:
        qWarning().noquote() << "phone_volume_unavailable: " + result.errorCode +
                                    (result.errorMessage.isEmpty() ? QString() : ": " + result.errorMessage);
        co_return std::nullopt;
    case MethodChannel::Outcome::reply: break;
    }
    co_return readingFromAnswer(result.value);
}

std::optional<PhoneVolumeReading> PhoneVolume::readingFromAnswer(const QVariant& answer) {
    if (answer.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = answer.toMap();
    const QVariant fixed = map.value("isFixed");
    // A missing isFixed yields an invalid QVariant and counts as not fixed.
    if (fixed.typeId() == QMetaType::Bool && fixed.toBool()) return std::nullopt;
    const QVariant maxStep = map.value("maxStep"), step = map.value("step");
    if (isInteger(maxStep) && isInteger(step)) {
        const qlonglong max = maxStep.toLongLong();
        // Rules out a division by zero and a maximum that would not fit the int below. Step 6 of
        // 15 gives level 0.4 with maxStep 15.
        if (max <= 0 || max > std::numeric_limits<int>::max()) return std::nullopt;
        return PhoneVolumeReading{double(step.toLongLong()) / double(max), int(max)};
    }
    // Reached when either step value is missing or not an integer. NaN and infinity are refused.
    const QVariant level = map.value("level");
    if (isNumber(level) && std::isfinite(level.toDouble())) return PhoneVolumeReading{level.toDouble(), std::nullopt};
    return std::nullopt;
}

}  // namespace quorvalen
