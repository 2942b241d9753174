/*
 * Builds the plan that carries gains, delays, polarity and crossover cuts for each way of a
 * processor, and stores it as JSON. AlignmentPlan::fromProposals collects the gain, alignment and
 * crossover proposals by way id, limits the numbers, and lets slopeForFilterKind fit each filter
 * to a slope the processor's profile offers. What had to be altered is kept as warnings on the
 * way, and a filter kind that can't be read is kept as text. toJson and fromJson write and read
 * the finished plan without matching slopes again.
 */
#include "screens/device_control/models/alignment_plan.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/json/json_fields.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/crossover_via_filters.h"
#include "utils/fixed_decimals.h"

namespace quorvalen {

namespace {

using Json = nlohmann::json;

// Uses the JSON library's own type error, so that AlignmentPlan::fromJson handles these failures
// and the library's in one catch. fromProposals has no catch and passes them on to its caller.
[[noreturn]] void wrongKind(const std::string& what) { throw Json::type_error::create(302, what, nullptr); }

struct Family {
    QString suffix;
    QString name;
};

Family familyOf(const QString& letters) {
    if (letters == QLatin1String("LR")) return {QStringLiteral("LKR"), QStringLiteral("Linkwitz-Riley")};
    if (letters == QLatin1String("BW")) return {QStringLiteral("BTW"), QStringLiteral("Butterworth")};
    if (letters == QLatin1String("BESSEL")) return {QStringLiteral("BES"), QStringLiteral("Bessel")};
    // Letters of another family give an empty suffix, which skips the exact match in
    // slopeForFilterKind; the letters themselves then serve as the name in the note.
    return {QString(), letters};
}

// The values proposed for one way, before its cuts are matched.
struct Proposed {
    std::optional<double> gainDb;
    std::optional<double> delayMs;
    bool inverted = false;
    // Gain and delay warnings are held apart until the target is built, where gain warnings come
    // first and those of the cuts last.
    std::vector<PlanWarning> gainWarnings;
    std::vector<PlanWarning> delayWarnings;
};

// The lenient reader, used for proposals: anything but a number counts as absent. optionalNumber,
// used for stored plans, accepts only null as absent and throws on any other kind.
std::optional<double> number(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<double> optionalNumber(const Json& value) {
    if (value.is_null()) return std::nullopt;
    if (!value.is_number()) wrongKind("expected a number");
    return value.get<double>();
}

const Json* optionalArray(const Json& value) {
    if (value.is_null()) return nullptr;
    if (!value.is_array()) wrongKind("expected a list");
    return &value;
}

}  // namespace

// Tries an exact match of family and order, then the same order in another family, then the
// nearest order. With "BW24" and a profile whose only 24 dB slope is an LKR one, that slope is
// returned as approximated, with a note naming Butterworth.
SlopeMatch slopeForFilterKind(const std::optional<QString>& kind, const ProcessorProfile& profile) {
    if (!kind || kind->isEmpty()) return {};
    // The whole text must be letters followed by digits, so "LR24" gives "LR" and 24, while "LR
    // 24" doesn't match. Digits too large for an int also leave ok false, and the kind is then
    // returned in its original spelling as unrecognized.
    static const QRegularExpression pattern(QStringLiteral("\\A([A-Z]+)(\\d+)\\z"));
    const QRegularExpressionMatch match = pattern.match(kind->toUpper());
    bool ok = false;
    const int order = match.hasMatch() ? match.captured(2).toInt(&ok) : 0;
    if (!ok) return {std::nullopt, false, std::nullopt, *kind};
    const Family family = familyOf(match.captured(1));

    std::vector<Slope> candidates;
    for (const Slope& slope : profile.slopes)
        if (!slope.isOff()) candidates.push_back(slope);
    // A profile without an active slope gives an empty result, neither approximated nor reported
    // as unrecognized.
    if (candidates.empty()) return {};

    if (!family.suffix.isEmpty())
        for (const Slope& slope : candidates)
            if (slope.dbPerOctave() == order && slope.wire().endsWith(family.suffix)) return {slope, false, {}, {}};

    std::vector<Slope> sameOrder;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(sameOrder),
                 [&](const Slope& slope) { return slope.dbPerOctave() == order; });
    if (!sameOrder.empty()) {
        // Among slopes of the same order a Linkwitz-Riley one is preferred; otherwise the first in
        // the profile's order is taken.
        const auto lkr = std::find_if(sameOrder.begin(), sameOrder.end(),
                                      [](const Slope& slope) { return slope.wire().endsWith(QLatin1String("LKR")); });
        const Slope used = lkr != sameOrder.end() ? *lkr : sameOrder.front();
        return {used, true, currentL10n().planSlopeOtherFamily(family.name, order, used.label()), {}};
    }
    const Slope* nearest = &candidates.front();
    // The strict comparison keeps the earlier slope on a tie: for order 30, slopes of 24 and 36
    // are both 6 away, and the one listed first stays.
    for (const Slope& slope : candidates)
        if (std::abs(slope.dbPerOctave() - order) < std::abs(nearest->dbPerOctave() - order)) nearest = &slope;
    return {*nearest, true, currentL10n().planSlopeOtherOrder(order, nearest->label()), {}};
}

// Absent values are left out rather than written as null, while the id, polarity and warnings are
// always written. The ordered JSON type keeps the keys in the order set here.
nlohmann::ordered_json ViaTarget::toJson() const {
    nlohmann::ordered_json json;
    json["via_id"] = viaId.toStdString();
    if (gainDb) json["gain_db"] = *gainDb;
    if (hpfHz) json["hpf_hz"] = *hpfHz;
    if (hpfSlope) json["hpf_slope"] = hpfSlope->wire().toStdString();
    if (lpfHz) json["lpf_hz"] = *lpfHz;
    if (lpfSlope) json["lpf_slope"] = lpfSlope->wire().toStdString();
    if (hpfUnrecognizedKind) json["hpf_unrecognized_kind"] = hpfUnrecognizedKind->toStdString();
    if (lpfUnrecognizedKind) json["lpf_unrecognized_kind"] = lpfUnrecognizedKind->toStdString();
    if (delayMs) json["delay_ms"] = *delayMs;
    json["polarity_inverted"] = polarityInverted;
    json["warnings"] = nlohmann::ordered_json::array();
    for (const PlanWarning& warning : warnings) json["warnings"].push_back(warning.text.toStdString());
    if (!channels.empty()) json["channels"] = channels;
    return json;
}

// Throws a type error when a number or list field holds another kind of value; the plan's fromJson
// catches it.
ViaTarget ViaTarget::fromJson(const Json& json) {
    ViaTarget via;
    via.viaId = jsonText(jsonField(json, "via_id")).value_or(QString());
    via.gainDb = optionalNumber(jsonField(json, "gain_db"));
    via.hpfHz = optionalNumber(jsonField(json, "hpf_hz"));
    via.lpfHz = optionalNumber(jsonField(json, "lpf_hz"));
    via.delayMs = optionalNumber(jsonField(json, "delay_ms"));
    if (const auto label = jsonText(jsonField(json, "hpf_slope"))) via.hpfSlope = Slope(*label);
    if (const auto label = jsonText(jsonField(json, "lpf_slope"))) via.lpfSlope = Slope(*label);
    via.hpfUnrecognizedKind = jsonText(jsonField(json, "hpf_unrecognized_kind"));
    via.lpfUnrecognizedKind = jsonText(jsonField(json, "lpf_unrecognized_kind"));
    // Only the boolean true counts: 1 or "true" reads as not inverted.
    via.polarityInverted = jsonField(json, "polarity_inverted") == Json(true);
    // An entry that gives no text is kept as "null", so the number of warnings stays the same.
    if (const Json* warnings = optionalArray(jsonField(json, "warnings")))
        for (const Json& text : *warnings) via.warnings.push_back({jsonText(text).value_or(QStringLiteral("null"))});
    if (const Json* channels = optionalArray(jsonField(json, "channels"))) {
        for (const Json& element : *channels) {
            if (!element.is_number()) continue;
            // Fractions are cut towards zero, so 2.9 becomes channel 2 and -2.9 becomes -2.
            const double value = std::trunc(element.get<double>());
            // A number outside the int range is skipped like any element that is no channel.
            if (!std::isfinite(value) || value < double(std::numeric_limits<int>::min()) ||
                value > double(std::numeric_limits<int>::max()))
                continue;
            via.channels.push_back(element.is_number_integer() ? int(element.get<long long>()) : int(value));
        }
    }
    return via;
}

AlignmentPlan::AlignmentPlan(std::vector<ViaTarget> vias, std::optional<QString> referenceViaId,
                             std::optional<QString> savedAt, std::optional<QString> sessionId, bool gainsKept)
    : vias_(std::move(vias)),
      referenceViaId_(std::move(referenceViaId)),
      savedAt_(std::move(savedAt)),
      sessionId_(std::move(sessionId)),
      gainsKept_(gainsKept) {}

// Ways appear in the order they are first seen: gain decisions, then alignment, then crossover. If
// gain names A and B, alignment C and A, and crossover D, the plan lists A, B, C, D. A way named
// by a single source is kept, with the other values unset.
AlignmentPlan AlignmentPlan::fromProposals(const Json& crossover, const ProcessorProfile& profile,
                                           const Sources& sources) {
    std::vector<QString> order;
    std::map<QString, Proposed> proposed;
    const auto see = [&](const QString& id) -> Proposed& {
        // The check must come before proposed[id], which creates the entry and would hide that the
        // id is new. References returned here stay valid while other ways are added, because
        // std::map doesn't move its elements.
        if (!proposed.contains(id)) order.push_back(id);
        return proposed[id];
    };

    const Json& decisions = jsonField(sources.gain, "decisions");
    if (!decisions.is_null() && !decisions.is_array()) wrongKind("gain decisions is not a list");
    if (decisions.is_array()) {
        for (const Json& decision : decisions) {
            if (!decision.is_object()) continue;
            const QString id = jsonText(jsonField(decision, "via_id")).value_or(QString());
            const Json& chosen = jsonField(decision, "chosen");
            if (!chosen.is_null() && !chosen.is_object()) wrongKind("gain chosen is not an object");
            const std::optional<double> value = number(jsonField(jsonField(chosen, "gain_db"), "realizable"));
            // Leaving before see() means a decision without an id or a usable number adds no way
            // to the plan.
            if (id.isEmpty() || !value) continue;
            const double clamped = std::clamp(*value, -33.0, 9.0);
            Proposed& way = see(id);
            way.gainDb = clamped;
            // A gain of 12.0 becomes 9.0 with a warning; 9.005 also becomes 9.0 but silently, as
            // the difference is within 0.01.
            if (std::abs(clamped - *value) > 0.01)
                way.gainWarnings.push_back(
                    {currentL10n().planGainOutOfRange(fixedDecimals(*value, 1), fixedDecimals(clamped, 1))});
        }
    }

    std::optional<QString> referenceViaId;
    const Json& chosen = jsonField(sources.alignment, "chosen");
    // A chosen alignment that is not an object is passed over, leaving no reference way and no
    // delays, whereas a gain choice of the wrong kind throws.
    if (chosen.is_object()) {
        referenceViaId = jsonText(jsonField(chosen, "reference_via_id"));
        const Json& vias = jsonField(chosen, "vias");
        if (!vias.is_null() && !vias.is_array()) wrongKind("alignment vias is not a list");
        if (vias.is_array()) {
            for (const Json& element : vias) {
                if (!element.is_object()) continue;
                const QString id = jsonText(jsonField(element, "via_id")).value_or(QString());
                if (id.isEmpty()) continue;
                // The way is registered before its delay is looked at, so one without a usable
                // delay still enters the plan with its polarity.
                Proposed& way = see(id);
                if (const auto delay = number(jsonField(jsonField(element, "delay_ms"), "realizable"))) {
                    const double clamped = std::clamp(*delay, 0.0, kMaxDelayMs);
                    way.delayMs = clamped;
                    // At most one of the two warnings can apply. A delay of -0.5 becomes 0.0 and
                    // is reported as below zero; differences up to 0.001 are corrected silently.
                    if (*delay - clamped > 0.001)
                        way.delayWarnings.push_back({currentL10n().planDelayAboveMaximum(
                            fixedDecimals(*delay, 2), fixedDecimals(kMaxDelayMs, 2))});
                    else if (clamped - *delay > 0.001)
                        way.delayWarnings.push_back({currentL10n().planDelayBelowZero(fixedDecimals(*delay, 2))});
                }
                way.inverted = jsonField(element, "inverted") == Json(true);
            }
        }
    }

    std::map<QString, ViaFilters> cuts;
    for (const ViaFilters& filters : viaFiltersFromProposal(crossover)) {
        if (filters.viaId.isEmpty()) continue;
        see(filters.viaId);
        // If the proposal names a way twice, the later filters replace the earlier ones.
        cuts[filters.viaId] = filters;
    }

    std::vector<ViaTarget> targets;
    for (const QString& id : order) {
        const Proposed& way = proposed[id];
        ViaTarget target;
        target.viaId = id;
        target.gainDb = way.gainDb;
        target.delayMs = way.delayMs;
        target.polarityInverted = way.inverted;
        target.warnings = way.gainWarnings;
        target.warnings.insert(target.warnings.end(), way.delayWarnings.begin(), way.delayWarnings.end());
        if (const auto it = cuts.find(id); it != cuts.end()) {
            // Takes over one side's cut, so that high-pass and low-pass follow the same steps. The
            // frequency is kept even when no slope is found, and an unrecognized kind goes into
            // its own field instead of the warnings.
            const auto take = [&](const std::optional<ViaFilter>& filter, std::optional<double>& hz,
                                  std::optional<Slope>& slope, std::optional<QString>& unrecognized,
                                  const QString& prefix) {
                if (!filter) return;
                hz = filter->hz;
                const SlopeMatch match = slopeForFilterKind(filter->kind, profile);
                slope = match.slope;
                unrecognized = match.unrecognizedKind;
                if (match.approximated && match.note) target.warnings.push_back({prefix + *match.note});
            };
            take(it->second.highPass, target.hpfHz, target.hpfSlope, target.hpfUnrecognizedKind, QStringLiteral("HPF: "));
            take(it->second.lowPass, target.lpfHz, target.lpfSlope, target.lpfUnrecognizedKind, QStringLiteral("LPF: "));
        }
        // A way missing from the map keeps an empty channel list, which toJson leaves out.
        if (sources.channelsByVia)
            if (const auto it = sources.channelsByVia->find(id); it != sources.channelsByVia->end())
                target.channels = it->second;
        targets.push_back(std::move(target));
    }
    return AlignmentPlan(std::move(targets), referenceViaId, sources.savedAtIso, sources.sessionId, sources.gainsKept);
}

std::vector<PlanWarning> AlignmentPlan::warnings() const {
    std::vector<PlanWarning> all;
    for (const ViaTarget& via : vias_) all.insert(all.end(), via.warnings.begin(), via.warnings.end());
    return all;
}

// Cuts follow the order of the ways, with the high-pass before the low-pass within each way.
std::vector<UnrecognizedCut> AlignmentPlan::unrecognizedCuts() const {
    std::vector<UnrecognizedCut> cuts;
    for (const ViaTarget& via : vias_) {
        if (via.hpfUnrecognizedKind) cuts.push_back({via.viaId, CutSide::hpf, *via.hpfUnrecognizedKind});
        if (via.lpfUnrecognizedKind) cuts.push_back({via.viaId, CutSide::lpf, *via.lpfUnrecognizedKind});
    }
    return cuts;
}

// Each cut becomes a part such as: HPF, the localized word, the label from viaLabel, then
// ("XY24"). The parts are joined by "; " and set into the localized sentence, which is requested
// even when there are none.
QString AlignmentPlan::unrecognizedCutsNote(const std::function<QString(const QString&)>& viaLabel) const {
    const AppLocalizations& texts = currentL10n();
    QStringList parts;
    for (const UnrecognizedCut& cut : unrecognizedCuts())
        parts << (cut.side == CutSide::hpf ? QStringLiteral("HPF ") : QStringLiteral("LPF ")) + texts.planCutOfWay() +
                     QLatin1Char(' ') + viaLabel(cut.viaId) + QStringLiteral(" (\"") + cut.kind + QStringLiteral("\")");
    return texts.planUnrecognizedCuts(parts.join(QStringLiteral("; ")));
}

nlohmann::ordered_json AlignmentPlan::toJson() const {
    nlohmann::ordered_json json;
    json["vias"] = nlohmann::ordered_json::array();
    for (const ViaTarget& via : vias_) json["vias"].push_back(via.toJson());
    if (referenceViaId_) json["reference_via_id"] = referenceViaId_->toStdString();
    if (savedAt_) json["saved_at"] = savedAt_->toStdString();
    if (sessionId_) json["session_id"] = sessionId_->toStdString();
    // Written only when true; fromJson takes anything but true as false.
    if (gainsKept_) json["gains_kept"] = true;
    return json;
}

// Reads all or nothing: one field of the wrong kind in any way gives none for the whole plan. List
// entries that are not objects are merely skipped.
std::optional<AlignmentPlan> AlignmentPlan::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    try {
        std::vector<ViaTarget> vias;
        if (const Json* list = optionalArray(jsonField(json, "vias")))
            for (const Json& element : *list)
                if (element.is_object()) vias.push_back(ViaTarget::fromJson(element));
        return AlignmentPlan(std::move(vias), jsonText(jsonField(json, "reference_via_id")), jsonText(jsonField(json, "saved_at")),
                             jsonText(jsonField(json, "session_id")), jsonField(json, "gains_kept") == Json(true));
    } catch (const Json::type_error&) {
        return std::nullopt;
    }
}

}  // namespace quorvalen
