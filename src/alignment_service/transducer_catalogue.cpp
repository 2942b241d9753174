#include "transducer_catalogue.h"

#include "screens/ai_alignment/models/transducer_catalog.h"

namespace quorvalen::alignment_service {

namespace {

const char* familyName(TransducerFamily family) {
    switch (family) {
        case TransducerFamily::cone: return "cone";
        case TransducerFamily::compressionDriver: return "driver_compressao";
        case TransducerFamily::tweeter: return "tweeter";
    }
    return "cone";
}

}  // namespace

nlohmann::json builtInTransducersJson() {
    nlohmann::json classes = nlohmann::json::array();
    for (const TransducerClass& transducer : TransducerCatalog::builtIn()) {
        nlohmann::json entry = {{"id", transducer.id.toStdString()},
                                {"family", familyName(transducer.family)},
                                {"hpfMinHz", transducer.hpfMinHz},
                                {"lpfMaxHz", transducer.lpfMaxHz}};
        if (transducer.sizeIn) entry["sizeIn"] = *transducer.sizeIn;
        if (transducer.variant) entry["variant"] = transducer.variant->toStdString();
        if (transducer.ownerName) entry["displayName"] = transducer.ownerName->toStdString();
        classes.push_back(std::move(entry));
    }
    return {{"classes", classes}};
}

}  // namespace quorvalen::alignment_service
