/*
 * Converts jingle records and button assignments to and from the JSON index and refuses values
 * that break their rules. Reading goes from fromJson() through requiredText() to the JingleRecord
 * constructor, which also checks records built or copied in memory, so both routes obey the same
 * rules. Two tables indexed by enum value supply the stored names, from which the built-in ids and
 * files are derived. JingleSnapshot then holds a list of records whose ids are unique.
 */
#include "screens/kivo_dj/jingles/jingle_record.h"

#include <QSet>
#include <cmath>

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {

// Limits both signs. Times 1000 for microseconds it gives 8.64e18, still below the int64 maximum
// of about 9.22e18, so the conversion in fromJson() cannot overflow.
constexpr std::int64_t kMaxInstantMs = 8'640'000'000'000'000;

// Indexed by the value of JingleOrigin, so the order must follow the enum. The texts are written
// to the index, so changing one makes stored records unreadable.
const char* const kOriginNames[] = {"app", "recorded", "file", "voice"};

// Indexed by the value of JingleButton, in the enum's order. The storage key also forms the
// built-in id and file: siren gives "sirene", "app:sirene" and "app/sirene.wav".
const struct {
    const char* storageKey;
    const char* builtInName;
} kButtonTexts[] = {{"sirene", "kivoJinglesNameSiren"}, {"buzina", "kivoJinglesNameHorn"}, {"chamada", "kivoJinglesNameCall"}};

QString textOf(const nlohmann::json& value) { return QString::fromStdString(value.get<std::string>()); }

bool isNonEmptyString(const nlohmann::json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

QString requiredText(const nlohmann::json& map, const char* key) {
    if (!isNonEmptyString(map, key))
        throw JingleFormatError(QStringLiteral("Invalid jingle field: ") + QLatin1String(key));
    return textOf(map.at(key));
}

}  // namespace

QString jingleOriginName(JingleOrigin origin) { return QLatin1String(kOriginNames[int(origin)]); }

std::optional<JingleOrigin> jingleOriginFromName(const QString& name) {
    // The bound is the length of kOriginNames and must grow with it. An unknown name gives
    // nullopt, which fromJson() refuses.
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(kOriginNames[i])) return JingleOrigin(i);
    return std::nullopt;
}

QString jingleStorageKey(JingleButton button) { return QLatin1String(kButtonTexts[int(button)].storageKey); }

QString jingleBuiltInName(JingleButton button) { return QLatin1String(kButtonTexts[int(button)].builtInName); }

QString jingleBuiltInId(JingleButton button) { return QStringLiteral("app:") + jingleStorageKey(button); }

QString jingleBuiltInFile(JingleButton button) {
    return QStringLiteral("app/") + jingleStorageKey(button) + QStringLiteral(".wav");
}

bool isBuiltInJingleId(const QString& id) {
    for (const JingleButton button : kJingleButtons)
        if (id == jingleBuiltInId(button)) return true;
    return false;
}

JingleRecord::JingleRecord(QString id, QString name, JingleOrigin origin, QString file,
                           std::optional<double> durationSeconds, JingleInstant createdAt, bool missing)
    : id_(std::move(id)), name_(std::move(name)), origin_(origin), file_(std::move(file)),
      durationSeconds_(durationSeconds), createdAt_(createdAt), missing_(missing) {
    if (id_.isEmpty() || name_.isEmpty()) throw std::invalid_argument("A jingle must have an id and a name");
    // NaN would slip through the comparison with 0, so finiteness is tested too. Zero is allowed,
    // and so is no duration at all.
    if (durationSeconds_ && (!std::isfinite(*durationSeconds_) || *durationSeconds_ < 0))
        throw KivoArgumentError(QStringLiteral("durationSeconds"), *durationSeconds_, QStringLiteral("Must be finite and not negative"));
    const QString prefix = origin_ == JingleOrigin::app ? QStringLiteral("app/") : QStringLiteral("user/");
    const QString rest = file_.mid(prefix.size());
    // Exactly one file name may follow the prefix: "user/a.wav" passes, "user/" and "user/a/b.wav"
    // do not, and an app record cannot point into "user/".
    if (!file_.startsWith(prefix) || file_.contains(QLatin1Char('\\')) || rest.isEmpty() ||
        rest.contains(QLatin1Char('/')))
        throw KivoArgumentError(QStringLiteral("file"), file_, QStringLiteral("expected a file in ") + prefix);
    // These two have no slash and pass the test above, but they name a folder and its parent
    // rather than a file.
    if (rest == QLatin1String(".") || rest == QLatin1String(".."))
        throw KivoArgumentError(QStringLiteral("file"), file_, QString());
}

JingleRecord JingleRecord::fromJson(const nlohmann::json& map) {
    if (!map.is_object()) throw JingleFormatError(QStringLiteral("Invalid jingle record"));
    // contains() comes first because operator[] on a const json object requires the key to exist.
    const auto origin = map.contains("origin") && map["origin"].is_string()
                            ? jingleOriginFromName(textOf(map["origin"]))
                            : std::nullopt;
    const auto duration = map.find("durationSeconds");
    // A missing or null duration means unknown; a value of another type than a number is refused
    // rather than dropped.
    const bool durationReadable = duration == map.end() || duration->is_null() || duration->is_number();
    if (!origin || !durationReadable) throw JingleFormatError(QStringLiteral("Invalid jingle origin or duration"));
    QString id = requiredText(map, "id");
    QString name = requiredText(map, "name");
    QString file = requiredText(map, "file");
    const auto created = map.find("createdAt");
    if (created == map.end() || !created->is_number_integer())
        throw JingleFormatError(QStringLiteral("Invalid jingle field: createdAt"));
    // A std::invalid_argument raised in here leaves as a JingleFormatError, so a caller handles
    // bad content in one way.
    try {
        // Large positive numbers are compared unsigned: 18446744073709551615 read as int64 would
        // become -1 and pass as a valid date.
        const bool inRange = created->is_number_unsigned()
                                 ? created->get<std::uint64_t>() <= std::uint64_t(kMaxInstantMs)
                                 : created->get<std::int64_t>() >= -kMaxInstantMs &&
                                       created->get<std::int64_t>() <= kMaxInstantMs;
        if (!inRange)
            throw KivoArgumentError(QStringLiteral("createdAt"), QString::fromStdString(created->dump()),
                                    QStringLiteral("Outside the range of dates"));
        const std::chrono::milliseconds ms(created->get<std::int64_t>());
        std::optional<double> seconds;
        if (duration != map.end() && duration->is_number()) seconds = duration->get<double>();
        // The missing flag is not stored, so a record just read starts as not missing.
        return JingleRecord(std::move(id), std::move(name), *origin, std::move(file), seconds,
                            JingleInstant(std::chrono::duration_cast<std::chrono::microseconds>(ms)));
    } catch (const std::invalid_argument& error) {
        throw JingleFormatError(QStringLiteral("Invalid jingle record: ") + QString::fromUtf8(error.what()));
    }
}

nlohmann::ordered_json JingleRecord::toJson() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["id"] = id_.toStdString();
    map["name"] = name_.toStdString();
    map["origin"] = jingleOriginName(origin_).toStdString();
    map["file"] = file_.toStdString();
    map["durationSeconds"] = durationSeconds_ ? nlohmann::ordered_json(*durationSeconds_) : nullptr;
    // floor rounds towards the past also before 1970: -1500 microseconds gives -2 ms, where a
    // plain cast would give -1. The part below a millisecond is lost.
    map["createdAt"] = std::chrono::floor<std::chrono::milliseconds>(createdAt_).time_since_epoch().count();
    return map;
}

JingleRecord JingleRecord::copyWith(std::optional<double> durationSeconds, std::optional<bool> missing) const {
    return JingleRecord(id_, name_, origin_, file_, durationSeconds ? durationSeconds : durationSeconds_, createdAt_,
                        missing.value_or(missing_));
}

const QString& JingleButtons::of(JingleButton button) const {
    switch (button) {
    case JingleButton::siren:
        return siren;
    case JingleButton::horn:
        return horn;
    case JingleButton::call:
        break;
    }
    return call;
}

JingleButtons JingleButtons::withJingle(JingleButton button, const QString& id) const {
    JingleButtons copy = *this;
    (button == JingleButton::siren ? copy.siren : button == JingleButton::horn ? copy.horn : copy.call) = id;
    return copy;
}

// The three keys must all be present and non-empty, otherwise requiredText() throws. Whether an id
// belongs to a record is not checked here.
JingleButtons JingleButtons::fromJson(const nlohmann::json& map) {
    if (!map.is_object()) throw JingleFormatError(QStringLiteral("Invalid jingle catalog"));
    JingleButtons buttons;
    for (const JingleButton button : kJingleButtons) {
        const std::string key = jingleStorageKey(button).toStdString();
        buttons = buttons.withJingle(button, requiredText(map, key.c_str()));
    }
    return buttons;
}

nlohmann::ordered_json JingleButtons::toJson() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    for (const JingleButton button : kJingleButtons) map[jingleStorageKey(button).toStdString()] = of(button).toStdString();
    return map;
}

// Only the record ids are compared with each other. A button may name an id that has no record,
// for which jingle() gives nullopt.
JingleSnapshot::JingleSnapshot(QList<JingleRecord> jingles, JingleButtons buttons, bool rebuilt,
                               QList<JingleButton> restoredButtons)
    : jingles_(std::move(jingles)), buttons_(std::move(buttons)), rebuilt_(rebuilt),
      restoredButtons_(std::move(restoredButtons)) {
    QSet<QString> ids;
    for (const JingleRecord& record : jingles_) {
        if (ids.contains(record.id())) throw std::invalid_argument("Duplicate jingle ids");
        ids.insert(record.id());
    }
}

std::optional<JingleRecord> JingleSnapshot::jingle(const QString& id) const {
    for (const JingleRecord& record : jingles_)
        if (record.id() == id) return record;
    return std::nullopt;
}

}  // namespace quorvalen
