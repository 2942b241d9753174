/*
 * Builds the description of this installation and, when there is one, of the connected processor,
 * then writes it as JSON with keys in insertion order. load() gives a context without a processor,
 * withProcessor() derives one that has it, and SessionContext::toJson() nests the processor's
 * object, which in turn nests the equalizer's. Optional values that are absent leave out their key
 * instead of writing null.
 */
#include "services/session_context.h"

#include <QSysInfo>

#include "screens/device_control/models/processor_identity.h"
#include "services/app_build.h"
#include "services/package_info.h"

namespace quorvalen {

nlohmann::ordered_json InputEqualizerContext::toJson() const {
    nlohmann::ordered_json json;
    json["bandsHz"] = bandsHz;
    json["gainsTenths"] = gainsTenths;
    return json;
}

ProcessorContext ProcessorContext::fromIdentity(const ProcessorIdentity& identity,
                                                std::optional<InputEqualizerContext> inputEqualizer) {
    // The values are matched to the fields by position, so their order has to follow the
    // declaration of ProcessorContext.
    return ProcessorContext{identity.remoteId, identity.deviceModel, identity.serial, identity.firmware,
                            std::move(inputEqualizer)};
}

nlohmann::ordered_json ProcessorContext::toJson() const {
    nlohmann::ordered_json json;
    json["bleId"] = bleId.toStdString();
    if (model) json["model"] = model->toStdString();
    if (serial) json["serial"] = serial->toStdString();
    if (firmware) json["firmware"] = firmware->toStdString();
    if (inputEqualizer) json["inputEqualizer"] = inputEqualizer->toJson();
    return json;
}

SessionContext SessionContext::withProcessor(ProcessorContext processorContext) const {
    // The change is made on a copy, so a loaded context can be reused for another processor.
    SessionContext copy = *this;
    copy.processor = std::move(processorContext);
    return copy;
}

nlohmann::ordered_json SessionContext::toJson() const {
    nlohmann::ordered_json json;
    json["appVersion"] = appVersion.toStdString();
    json["platform"] = platform.toStdString();
    json["deviceModel"] = deviceModel.toStdString();
    if (processor) json["processor"] = processor->toJson();
    return json;
}

QCoro::Task<SessionContext> SessionContextService::load() {
    const PackageInfo package = readPackageInfo();
    // Both parts are trimmed before they are joined: "1.4.0 " and "27" give "1.4.0+27".
    co_return SessionContext{package.version.trimmed() + "+" + package.buildNumber.trimmed(), AppBuild::kDesktopPlatform,
                             QSysInfo::prettyProductName(), std::nullopt};
}

}  // namespace quorvalen
