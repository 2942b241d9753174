/*
 * Defines what each supported processor model can do and translates between its wire values and
 * the app's types. The three profiles are built once on first use and handed out by reference or
 * pointer, found by model, by stored name or by advertised name. Slope text read from a processor
 * is normalized before it is matched against the standard list. The cut frequency stepping at the
 * end stands apart from the profiles.
 */
#include "screens/device_control/models/processor_profile.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

namespace {

// The wire values do not follow list order, so a choice must be found by its wire and not by its
// index. The E and F rows sit between the other RCA rows and the optical ones, giving 15 choices
// with them and 12 without.
std::vector<RoutingChoice> routingTable(bool withEf) {
    std::vector<RoutingChoice> choices{
        {InputSource::rca, QStringLiteral("A"), 6},  {InputSource::rca, QStringLiteral("B"), 7},
        {InputSource::rca, QStringLiteral("A+B"), 8}, {InputSource::rca, QStringLiteral("C"), 9},
        {InputSource::rca, QStringLiteral("D"), 10}, {InputSource::rca, QStringLiteral("C+D"), 11},
    };
    if (withEf) {
        choices.push_back({InputSource::rca, QStringLiteral("E"), 12});
        choices.push_back({InputSource::rca, QStringLiteral("F"), 13});
        choices.push_back({InputSource::rca, QStringLiteral("E+F"), 14});
    }
    const std::vector<RoutingChoice> rest{
        {InputSource::optical, QStringLiteral("A"), 0},   {InputSource::optical, QStringLiteral("B"), 1},
        {InputSource::optical, QStringLiteral("A+B"), 2}, {InputSource::bluetooth, QStringLiteral("A"), 3},
        {InputSource::bluetooth, QStringLiteral("B"), 4}, {InputSource::bluetooth, QStringLiteral("A+B"), 5},
    };
    choices.insert(choices.end(), rest.begin(), rest.end());
    return choices;
}

}  // namespace

QString processorModelName(ProcessorModel model) {
    switch (model) {
        case ProcessorModel::nimbraCorvane: return QStringLiteral("nimbraCorvane");
        case ProcessorModel::nimbraLumetra: return QStringLiteral("nimbraLumetra");
        case ProcessorModel::nimbraSarvik: return QStringLiteral("nimbraSarvik");
    }
    return {};
}

QString processorModelText(ProcessorModel model) { return QStringLiteral("ProcessorModel.") + processorModelName(model); }

// The gain, master and delay limits and the slopes are the same for every model; only the
// parameters vary. The 835 samples here match the count behind AlignmentPlan::kMaxDelayMs, so the
// two must change together.
ProcessorProfile::ProcessorProfile(ProcessorModel model, const QString& token, int channels, bool hasInputSource,
                                   std::vector<RoutingChoice> routing, bool hasEqualizer)
    : model(model),
      modelName(QStringLiteral("Nimbra ") + token),
      nameToken(token),
      channels(channels),
      gainMinDb(-33.0),
      gainMaxDb(9.0),
      masterMinDb(-53.0),
      masterMaxDb(0.0),
      mmPerSample(7.18749),
      maxDelaySamples(835),
      slopes(standardSlopes()),
      hasInputSource(hasInputSource),
      routingChoices(std::move(routing)) {
    if (hasEqualizer) inputEqualizer = InputEqualizerLayout::standard();
}

const std::vector<Slope>& ProcessorProfile::standardSlopes() {
    static const std::vector<Slope> slopes = [] {
        std::vector<Slope> list;
        // These spellings have no zero padding and end in DBEX, the form unpadSlopeWire produces;
        // another spelling here would stop padded text from matching.
        for (const char* wire : {"OFF", "6DBBTW", "12DBLKR", "12DBBTW", "12DBEX", "18DBLKR", "18DBBTW", "18DBEX",
                                 "24DBLKR", "24DBBTW", "24DBEX", "36DBLKR", "48DBLKR", "48DBBTW", "48DBEX"})
            list.emplace_back(QString::fromLatin1(wire));
        return list;
    }();
    return slopes;
}

const ProcessorProfile& ProcessorProfile::corvane() {
    static const ProcessorProfile profile(ProcessorModel::nimbraCorvane, QStringLiteral("Corvane"), 8, false, {},
                                          false);
    return profile;
}

const ProcessorProfile& ProcessorProfile::lumetra() {
    static const ProcessorProfile profile(ProcessorModel::nimbraLumetra, QStringLiteral("Lumetra"), 10, true,
                                          routingTable(false), true);
    return profile;
}

const ProcessorProfile& ProcessorProfile::sarvik() {
    static const ProcessorProfile profile(ProcessorModel::nimbraSarvik, QStringLiteral("Sarvik"), 12, true,
                                          routingTable(true), true);
    return profile;
}

// The pointers stay valid for the whole run because they refer to function-local statics. The
// order also decides which profile wins in matchAdvertisedName.
const std::vector<const ProcessorProfile*>& ProcessorProfile::all() {
    static const std::vector<const ProcessorProfile*> profiles{&corvane(), &lumetra(), &sarvik()};
    return profiles;
}

// A model absent from the list gets the default profile, unlike the name lookups, which return
// nullptr.
const ProcessorProfile& ProcessorProfile::of(ProcessorModel model) {
    for (const ProcessorProfile* profile : all())
        if (profile->model == model) return *profile;
    return defaultProfile();
}

const ProcessorProfile* ProcessorProfile::byModelName(const QString& name) {
    for (const ProcessorProfile* profile : all())
        if (processorModelName(profile->model) == name) return profile;
    return nullptr;
}

// Ignores case and accepts the token anywhere in the name, so a prefix or suffix does no harm. The
// first profile that fits is returned.
const ProcessorProfile* ProcessorProfile::matchAdvertisedName(const QString& name) {
    const QString upper = name.toUpper();
    for (const ProcessorProfile* profile : all())
        if (upper.contains(profile->nameToken.toUpper())) return profile;
    return nullptr;
}

// Brings padded text to the spelling of the standard list: " 012dbexp" becomes "12DBEXP" and then
// "12DBEX". Text made only of zeros becomes empty, which slopeFromWire allows for.
QString ProcessorProfile::unpadSlopeWire(const QString& text) {
    QString s = text.trimmed().toUpper();
    qsizetype zeros = 0;
    while (zeros < s.size() && s.at(zeros) == QLatin1Char('0')) ++zeros;
    s.remove(0, zeros);
    if (s.endsWith(QLatin1String("DBEXP"))) s.chop(1);
    return s;
}

// Custom is no source of its own in the table, so it returns every choice; other sources get only
// their own rows, in table order.
std::vector<RoutingChoice> ProcessorProfile::routingChoicesFor(InputSource source) const {
    std::vector<RoutingChoice> result;
    for (const RoutingChoice& choice : routingChoices)
        if (source == InputSource::custom || choice.source == source) result.push_back(choice);
    return result;
}

std::optional<RoutingChoice> ProcessorProfile::routingChoiceOf(int wire) const {
    for (const RoutingChoice& choice : routingChoices)
        if (choice.wire == wire) return choice;
    return std::nullopt;
}

// Tries the text as received before the unpadded form. Text that matches neither still yields a
// Slope built from the unpadded form, or from the trimmed text when unpadding leaves nothing, as
// with "000".
Slope ProcessorProfile::slopeFromWire(const QString& text) const {
    const QString a = text.trimmed().toUpper();
    const QString b = unpadSlopeWire(text);
    for (const QString& candidate : {a, b})
        for (const Slope& slope : slopes)
            if (slope.wire() == candidate) return slope;
    return Slope(b.isEmpty() ? a : b);
}

// Moves to the next multiple of a tenth of the decade: 1234 Hz goes up to 1300 or down to 1200. A
// direction of zero steps down.
double steppedCutHz(int direction, double hz) {
    const bool up = direction > 0;
    const double v = std::clamp(hz, 20.0, 20000.0);
    // The loops differ at exact powers of ten so that stepping down uses the finer decade below:
    // 1000 Hz goes up to 1100 but down to 990.
    double d = 1;
    if (up) {
        while (d * 10 <= v) d *= 10;
    } else {
        while (d * 10 < v) d *= 10;
    }
    const double step = d / 10;
    const double result = up ? std::floor(v / step) * step + step : std::ceil(v / step) * step - step;
    // A step can pass the ends, such as 20000 to 21000, so the result is limited again.
    return std::clamp(result, 20.0, 20000.0);
}

}  // namespace quorvalen
