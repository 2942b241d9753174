/*
 * Turns the app's built-in transducer catalogue into the service's JSON, along with advice on
 * microphone distance and position. builtInTransducersJson copies each catalogue class into an
 * entry, then attaches the guidance table. Everything is built anew on each call, so the caller
 * owns the result.
 */
#include "transducer_catalogue.h"

#include "screens/ai_alignment/models/transducer_catalog.h"

namespace quorvalen::alignment_service {

namespace {

// Unknown enum values end at the return after the switch and are sent as "cone". The switch has no
// default, so a compiler that checks enum coverage can point out a family added later.
const char* familyName(TransducerFamily family) {
    switch (family) {
        case TransducerFamily::cone: return "cone";
        case TransducerFamily::compressionDriver: return "driver_compressao";
        case TransducerFamily::tweeter: return "tweeter";
    }
    return "cone";
}

// Farther for more ways, so that every way reaches the microphone and their sum is what is measured;
// the advice is shown as sent.
nlohmann::json microphoneGuidanceJson() {
    nlohmann::json guidance = nlohmann::json::object();
    for (int ways = 1; ways <= 8; ++ways) {
        // Three steps: 1 or 2 ways give 0.5 to 1.0 m, 3 ways 1.0 to 1.5 m, 4 to 8 ways 1.5 to 2.5
        // m.
        const double from = ways <= 2 ? 0.5 : ways == 3 ? 1.0 : 1.5;
        const double to = ways <= 2 ? 1.0 : ways == 3 ? 1.5 : 2.5;
        const char* advice =
            ways <= 2 ? "Microfone na altura do tweeter, no eixo da caixa, apontado para ela e longe de paredes."
                      : "Microfone na altura entre o médio e o tweeter, no eixo da caixa, apontado para ela e longe "
                        "de paredes; não o mova entre as medições.";
        guidance[std::to_string(ways)] = {{"distanciaMinM", from}, {"distanciaMaxM", to}, {"posicionamentoPt", advice}};
    }
    return guidance;
}

}  // namespace

nlohmann::json builtInTransducersJson() {
    nlohmann::json classes = nlohmann::json::array();
    for (const TransducerClass& transducer : TransducerCatalog::builtIn()) {
        nlohmann::json entry = {{"id", transducer.id.toStdString()},
                                {"family", familyName(transducer.family)},
                                {"hpfMinHz", transducer.hpfMinHz},
                                {"lpfMaxHz", transducer.lpfMaxHz}};
        // Unset optional members leave their key out of the entry instead of sending null.
        if (transducer.sizeIn) entry["sizeIn"] = *transducer.sizeIn;
        if (transducer.variant) entry["variant"] = transducer.variant->toStdString();
        if (transducer.ownerName) entry["displayName"] = transducer.ownerName->toStdString();
        classes.push_back(std::move(entry));
    }
    return {{"classes", classes}, {"microphone", microphoneGuidanceJson()}};
}

}  // namespace quorvalen::alignment_service
