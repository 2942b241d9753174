/*
 * Keeps the list of transducer classes, built in or replaced by a remote one, and derives their
 * labels and drawing sizes. Parsing a remote catalogue changes nothing by itself; only applyRemote
 * puts its classes in force, and lookups, ordering and current() then work on them until
 * restoreBuiltIn. The applied list is shared by the whole process and has no lock here, so calls
 * that change it must not overlap with readers.
 */
#include "screens/ai_alignment/models/transducer_catalog.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/json/json_fields.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/model_read_error.h"

namespace quorvalen {

namespace {

using F = TransducerFamily;

// An empty list means that no remote catalogue is in force; current() relies on this.
QList<TransducerClass>& applied() {
    static QList<TransducerClass> classes;
    return classes;
}

// Missing and null give no value, but a number sent as text throws instead of passing for missing.
std::optional<double> optionalNumber(const nlohmann::json& json, const char* key) {
    const nlohmann::json& value = jsonField(json, key);
    if (value.is_null()) return std::nullopt;
    if (!value.is_number()) throw ModelTypeError(std::string("\"") + key + "\" is not a number");
    return value.get<double>();
}

// These spellings are the remote format's, so changing one makes entries of that family disappear
// on reading.
std::optional<F> familyOf(const QString& name) {
    if (name == "cone") return F::cone;
    if (name == "driver_compressao") return F::compressionDriver;
    if (name == "tweeter") return F::tweeter;
    return std::nullopt;
}

QString pick(const QString& en, const QString& es, const QString& pt) { return currentL10n().pick(en, es, pt); }

QString spaced(const QString& variant) { return QString(variant).replace('_', ' '); }

QString driverWord(const QString& variant) {
    if (variant == "titanio") return pick("titanium", "titanio", "titânio");
    if (variant == "fenolico") return pick("phenolic", "fenólico", "fenólico");
    return spaced(variant);
}

// Only these two variants have a word of their own; others are shown as sent, with underscores
// turned into spaces.
QString coneWord(const QString& variant) {
    if (variant == "subwoofer") return "subwoofer";
    if (variant == "seca") return "woofer";
    return spaced(variant);
}

// Dropping empty parts avoids double or trailing spaces when a class has no variant.
QString joined(const QStringList& parts) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty()) kept << part;
    return kept.join(' ');
}

}  // namespace

QString formatInches(double inches) {
    // Tested first, because the one-decimal form below cannot hold 0.75.
    if (std::abs(inches - 0.75) <= 0.01) return "3/4";
    // Sizes at least 0.01 away from a whole inch keep one decimal with a comma in every language:
    // 6.5 gives "6,5", while 12.004 gives "12".
    if (std::abs(inches - std::round(inches)) >= 0.01) return QString::number(inches, 'f', 1).replace('.', ',');
    return QString::number(static_cast<long long>(std::round(inches)));
}

QString transducerLabel(const TransducerClass& transducer) {
    const QString variant = transducer.variant.value_or("");
    const std::optional<QString> size =
        transducer.sizeIn ? std::optional<QString>(formatInches(*transducer.sizeIn) + "\"") : std::nullopt;
    switch (transducer.family) {
    case F::tweeter: {
        // This variant decides the label before any size is looked at.
        if (variant == "super_tweeter") return pick("Super tweeter", "Súper tweeter", "Supertweeter");
        std::optional<QString> dome;
        if (variant == "domo_1pol") dome = "1\"";
        if (variant == "domo_075pol") dome = "3/4\"";
        // The dome size comes from the variant and wins over sizeIn, which the built-in tweeters
        // leave unset.
        if (dome) return pick(*dome + " dome tweeter", "Tweeter de domo " + *dome, "Tweeter domo " + *dome);
        if (!size) return "Tweeter";
        return pick(*size + " tweeter", "Tweeter " + *size, "Tweeter " + *size);
    }
    case F::compressionDriver: {
        const QString word = driverWord(variant);
        if (!size) return joined({"Driver", word});
        // Word order depends on the language: 2" titanium driver in English, Driver titânio 2" in
        // Portuguese.
        return pick(joined({*size, word, "driver"}), joined({"Driver", word, *size}), joined({"Driver", word, *size}));
    }
    case F::cone: {
        const QString word = coneWord(variant);
        if (!size) return joined({pick("Cone", "Cono", "Cone"), word});
        return joined({*size, word});
    }
    }
    // Reached only for a family value outside the enum.
    return transducer.id;
}

// The owner's name is shown as it stands and is not translated.
QString TransducerClass::label() const { return ownerName ? *ownerName : transducerLabel(*this); }

// A relative size for drawing. A 12 inch cone gets 0.34 + 12 / 21 * 0.66, about 0.72, and a 21
// inch one reaches 1.0. Compression drivers use a narrower scale of their own: 2 inches give about
// 0.71, and the upper limit holds from 3.6 inches on. Without a size the result is the smallest
// cone scale.
double TransducerClass::drawScale() const {
    if (!sizeIn) return 0.34;
    if (family == F::compressionDriver) return std::clamp(0.58 + *sizeIn / 3.0 * 0.2, 0.58, 0.82);
    return std::clamp(0.34 + *sizeIn / 21.0 * 0.66, 0.34, 1.0);
}

// An entry without an id, a known family or a usable band gives nothing, while a size or limit of
// the wrong type throws ModelTypeError.
std::optional<TransducerClass> TransducerClass::fromRemoteJson(const nlohmann::json& json) {
    TransducerClass transducer;
    transducer.id = jsonText(jsonField(json, "id")).value_or("");
    const std::optional<F> family = familyOf(jsonText(jsonField(json, "family")).value_or(""));
    // Checked before the numbers are read, so an entry of an unknown family is dropped even if its
    // numbers would throw.
    if (transducer.id.isEmpty() || !family) return std::nullopt;
    transducer.family = *family;
    transducer.sizeIn = optionalNumber(json, "sizeIn");
    const std::optional<double> low = optionalNumber(json, "hpfMinHz");
    const std::optional<double> high = optionalNumber(json, "lpfMaxHz");
    transducer.variant = jsonText(jsonField(json, "variant"));
    // Equal limits are refused as well, since they leave no band.
    if (!low || !high || !(*high > *low)) return std::nullopt;
    transducer.hpfMinHz = *low;
    transducer.lpfMaxHz = *high;
    const nlohmann::json& name = jsonField(json, "displayName");
    if (name.is_string()) {
        const QString trimmed = QString::fromStdString(name.get<std::string>()).trimmed();
        // A blank name is left unset; otherwise label() would show an empty text instead of the
        // generated one.
        if (!trimmed.isEmpty()) transducer.ownerName = trimmed;
    }
    return transducer;
}

MicrophoneGuidance MicrophoneGuidance::fromJson(const nlohmann::json& json) {
    MicrophoneGuidance guidance;
    guidance.distanciaMinM = optionalNumber(json, "distanciaMinM");
    guidance.distanciaMaxM = optionalNumber(json, "distanciaMaxM");
    guidance.posicionamentoPt = jsonText(jsonField(json, "posicionamentoPt")).value_or("");
    return guidance;
}

// Unusable classes are skipped one by one, but a ModelTypeError from any entry is not caught here
// and ends the whole read.
RemoteTransducerCatalog RemoteTransducerCatalog::fromJson(const nlohmann::json& json) {
    RemoteTransducerCatalog catalog;
    const nlohmann::json& classes = jsonField(json, "classes");
    if (!classes.is_null() && !classes.is_array()) throw ModelTypeError("\"classes\" is not a list");
    if (classes.is_array())
        for (const nlohmann::json& entry : classes)
            if (entry.is_object())
                if (std::optional<TransducerClass> transducer = TransducerClass::fromRemoteJson(entry))
                    catalog.classes << *transducer;
    const nlohmann::json& microphone = jsonField(json, "microphone");
    if (microphone.is_object()) {
        static const QRegularExpression digits("\\d+");
        for (auto it = microphone.begin(); it != microphone.end(); ++it) {
            if (!it.value().is_object()) continue;
            // The first run of digits in the key is the number of ways, so "3_vias" reads as 3;
            // keys without digits are ignored.
            const QRegularExpressionMatch match = digits.match(QString::fromStdString(it.key()));
            if (!match.hasMatch()) continue;
            bool ok = false;
            const int ways = match.captured().toInt(&ok);
            const MicrophoneGuidance guidance = MicrophoneGuidance::fromJson(it.value());
            // ok is false when the digits do not fit an int, and such a key is skipped.
            if (ok && guidance.hasContent()) catalog.microphone.insert(ways, guidance);
        }
    }
    return catalog;
}

// Built on the first call and then shared. The ids matter beyond this table, as defaultClassIdFor
// returns some of them.
const QList<TransducerClass>& TransducerCatalog::builtIn() {
    static const QList<TransducerClass> classes = [] {
        struct Row {
            const char* id;
            F family;
            double low, high;
            std::optional<double> size;
            const char* variant;
        };
        const Row rows[] = {
            {"driver-2-titanio", F::compressionDriver, 800, 19000, 2, "titanio"},
            {"driver-2-fenolico", F::compressionDriver, 500, 7000, 2, "fenolico"},
            {"driver-1-titanio", F::compressionDriver, 900, 19000, 1, "titanio"},
            {"driver-1-fenolico", F::compressionDriver, 600, 8000, 1, "fenolico"},
            {"cone-21-subwoofer", F::cone, 25, 200, 21, "subwoofer"},
            {"cone-18-subwoofer", F::cone, 25, 200, 18, "subwoofer"},
            {"cone-18-seca", F::cone, 30, 350, 18, "seca"},
            {"cone-15-subwoofer", F::cone, 28, 200, 15, "subwoofer"},
            {"cone-15-seca", F::cone, 40, 450, 15, "seca"},
            {"cone-12-subwoofer", F::cone, 30, 250, 12, "subwoofer"},
            {"cone-12-seca", F::cone, 40, 1500, 12, "seca"},
            {"cone-10-subwoofer", F::cone, 35, 400, 10, "subwoofer"},
            {"cone-10-seca", F::cone, 45, 6000, 10, "seca"},
            {"cone-8-subwoofer", F::cone, 35, 400, 8, "subwoofer"},
            {"cone-8-seca", F::cone, 50, 6000, 8, "seca"},
            {"cone-6-seca", F::cone, 50, 8000, 6, "seca"},
            {"cone-5-seca", F::cone, 55, 15000, 5, "seca"},
            {"cone-4-seca", F::cone, 60, 18000, 4, "seca"},
            {"tweeter-super_tweeter", F::tweeter, 5000, 19000, std::nullopt, "super_tweeter"},
            {"tweeter-domo_1pol", F::tweeter, 2500, 20000, std::nullopt, "domo_1pol"},
            {"tweeter-domo_075pol", F::tweeter, 3000, 20000, std::nullopt, "domo_075pol"},
        };
        QList<TransducerClass> list;
        for (const Row& row : rows)
            list.append({row.id, row.family, row.low, row.high, row.size, QString(row.variant), std::nullopt});
        return list;
    }();
    return classes;
}

// The choice is made on each call, so a reference taken while the built-in list is in force does
// not switch after applyRemote.
const QList<TransducerClass>& TransducerCatalog::current() { return applied().isEmpty() ? builtIn() : applied(); }

std::optional<TransducerClass> TransducerCatalog::byId(const QString& id) {
    // With duplicate ids the first entry wins; the result is a copy, which later catalogue changes
    // do not touch.
    for (const TransducerClass& transducer : current())
        if (transducer.id == id) return transducer;
    return std::nullopt;
}

void TransducerCatalog::applyRemote(const QList<TransducerClass>& classes) {
    // The new list replaces the old one as a whole, without merging. An empty one is ignored, so a
    // remote catalogue with no usable class leaves the present list in force.
    if (!classes.isEmpty()) applied() = classes;
}

QList<TransducerClass> TransducerCatalog::orderedByBand() {
    QList<TransducerClass> ordered = current();
    // The sort is stable, so classes with the same lower limit keep their catalogue order: the 21
    // inch subwoofer stays ahead of the 18 inch one, both at 25 Hz. It works on a copy and leaves
    // the catalogue as it is.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TransducerClass& a, const TransducerClass& b) { return a.hpfMinHz < b.hpfMinHz; });
    return ordered;
}

// Unknown roles get the 15 inch woofer. The ids are those of the built-in list, so byId can return
// nothing for them while a remote list without them is applied.
QString TransducerCatalog::defaultClassIdFor(const QString& role) {
    if (role == "sub") return "cone-18-subwoofer";
    if (role == "medio") return "cone-10-seca";
    if (role == "driver") return "driver-2-titanio";
    if (role == "tweeter") return "tweeter-super_tweeter";
    return "cone-15-seca";
}

void TransducerCatalog::restoreBuiltIn() { applied().clear(); }

}  // namespace quorvalen
