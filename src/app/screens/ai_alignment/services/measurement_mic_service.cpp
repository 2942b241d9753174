/*
 * Asks the platform to select a microphone and translates its reply into a selection. Both
 * selection methods go through call(), which reduces an absent handler, an error, a timeout or an
 * empty reply to the default selection. Only a reply of the wrong type throws.
 * selectionFromReply() does the field mapping and is static, so it needs no channel.
 */
#include "screens/ai_alignment/services/measurement_mic_service.h"

#include <stdexcept>

namespace quorvalen {

MeasurementMicService::MeasurementMicService(std::shared_ptr<platform::MethodChannels> channels)
    : channel_(QString::fromLatin1(kChannelName), std::move(channels)) {}

QCoro::Task<MicSelection> MeasurementMicService::select(MicOption option) const {
    // Both keys are present in every call; an option without a data source sends an invalid
    // QVariant for the second.
    QVariantMap arguments{{"id", option.id},
                          {"dataSourceId", option.dataSourceId ? QVariant(*option.dataSourceId) : QVariant()}};
    auto selected = call(QStringLiteral("select"), arguments);
    co_return co_await std::move(selected);
}

QCoro::Task<MicSelection> MeasurementMicService::selectBack() const {
    auto selected = call(QStringLiteral("selectBack"), QVariant());
    co_return co_await std::move(selected);
}

QCoro::Task<QList<MicOption>> MeasurementMicService::list() const { co_return QList<MicOption>{}; }

QCoro::Task<MicSelection> MeasurementMicService::call(QString method, QVariant arguments) const {
    auto invoked = channel_.invoke(method, arguments);
    const MethodChannel::Result result = co_await std::move(invoked);
    switch (result.outcome) {
    case MethodChannel::Outcome::noHandler:
    case MethodChannel::Outcome::platformError:
    case MethodChannel::Outcome::timedOut: co_return MicSelection{};
    case MethodChannel::Outcome::reply: break;
    }
    // Must come before the type check, which would otherwise throw for an empty reply.
    if (result.value.isNull() || !result.value.isValid()) co_return MicSelection{};
    if (result.value.typeId() != QMetaType::QVariantMap)
        throw std::runtime_error("measurement_mic: the reply is not a map");
    co_return selectionFromReply(result.value.toMap());
}

MicSelection MeasurementMicService::selectionFromReply(const QVariantMap& reply) {
    MicSelection s;
    s.port = reply.value("port").toString();
    s.dataSource = reply.value("dataSource").toString();
    s.polarPattern = reply.value("polarPattern").toString();
    s.mode = reply.value("mode").toString();
    const QString position = reply.value("position").toString();
    const bool builtIn = reply.value("isBuiltIn").toBool();
    s.isExternal = reply.value("isExternal").toBool();
    // Any one of three hints is enough. A data source named "Back" sets isBack even when position
    // is missing, and this is independent of the placement chosen below.
    s.isBack = reply.value("selected").toBool() || position == QStringLiteral("back") ||
               s.dataSource.contains(QStringLiteral("back"), Qt::CaseInsensitive);
    // External wins over built-in. A built-in microphone with position "bottom" gets bottom, and
    // one with an unknown position gets unplaced. With neither flag set, the placement keeps its
    // default.
    if (s.isExternal) {
        s.placement = MicPlacement::external;
    } else if (builtIn) {
        if (position == QStringLiteral("back")) s.placement = MicPlacement::back;
        else if (position == QStringLiteral("bottom")) s.placement = MicPlacement::bottom;
        else if (position == QStringLiteral("front")) s.placement = MicPlacement::front;
        else s.placement = MicPlacement::unplaced;
    }
    return s;
}

}  // namespace quorvalen
