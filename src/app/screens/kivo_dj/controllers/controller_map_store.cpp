/*
 * Loads and saves the controller maps as one JSON file, with decode and encode turning JSON into
 * map values and back. load reads and parses the text, decodes it and decides whether the next
 * save must first copy the file aside. That decision is held in keepCopy_, which save acts on and
 * clears after a successful write. Object entries that cannot be understood travel along in each
 * map's unread list, so a load followed by a save writes them back. Both coroutines await the
 * support directory before they touch the disk.
 */
#include "screens/kivo_dj/controllers/controller_map_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>
#include <stdexcept>

#include "core/json/bounded_json.h"
#include "core/storage/set_aside.h"
#include "screens/kivo_dj/services/atomic_json_file.h"

namespace quorvalen {

namespace {

using Json = nlohmann::ordered_json;

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> wholeOf(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        // A larger value would turn negative in the cast below: 9223372036854775808 gives nullopt,
        // 9223372036854775807 passes.
        if (unsignedValue > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(unsignedValue);
    }
    // The library also answers true here for unsigned numbers, so the unsigned branch has to come
    // first. A number with a fraction part, such as 1.0, is a float to the library and is refused.
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<QString> textOf(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

// The control and binding of a readable entry.
std::optional<std::pair<MidiControlId, ControllerBinding>> readBinding(const QString& model, const Json& entry) {
    // Gives a pointer into entry, or null for a missing key, so the results are valid only as long
    // as entry lives.
    const auto member = [&](const char* key) -> const Json* {
        const auto it = entry.find(key);
        return it == entry.end() ? nullptr : &*it;
    };
    const Json* actionId = member("actionId");
    const Json* channel = member("channel");
    const Json* number = member("number");
    const Json* message = member("message");
    const Json* type = member("type");
    const Json* encoding = member("encoding");
    // encoding is left out of this test because a binding may do without one.
    if (!actionId || !channel || !number || !message || !type) return std::nullopt;
    const auto action = textOf(*actionId);
    // An id the catalogue does not know makes the entry unreadable, not lost: readMap keeps it in
    // unread.
    if (!action || !KivoActionCatalog::byId(*action)) return std::nullopt;
    const auto channelValue = wholeOf(*channel);
    // Channels count from 1, so 0 and 17 are both refused.
    if (!channelValue || *channelValue < 1 || *channelValue > 16) return std::nullopt;
    const auto numberValue = wholeOf(*number);
    // Checked before the cast to int at the end: 2147483648 is refused instead of wrapping.
    if (!numberValue || *numberValue < std::numeric_limits<int>::min() || *numberValue > std::numeric_limits<int>::max())
        return std::nullopt;
    const auto messageName = textOf(*message);
    const auto messageValue = messageName ? midiMessageNamed(*messageName) : std::nullopt;
    const auto typeName = textOf(*type);
    const auto typeValue = typeName ? controlTypeNamed(*typeName) : std::nullopt;
    if (!messageValue || !typeValue) return std::nullopt;
    std::optional<RelativeEncoding> encodingValue;
    // A missing and a null encoding mean the same: a binding without one. A name that is present
    // but unknown refuses the whole entry, so the binding is never kept with its encoding silently
    // gone.
    if (encoding && !encoding->is_null()) {
        const auto encodingName = textOf(*encoding);
        encodingValue = encodingName ? relativeEncodingNamed(*encodingName) : std::nullopt;
        if (!encodingValue) return std::nullopt;
    }
    return std::pair{MidiControlId{model, int(*channelValue), *messageValue, int(*numberValue)},
                     ControllerBinding{*action, *typeValue, encodingValue}};
}

// damaged is only ever raised here, never cleared, so one flag can gather the result over all
// models. It marks entries that are dropped; an object that cannot be read goes to unread and does
// not raise it.
ControllerMap readMap(const QString& model, const Json& value, bool& damaged) {
    ControllerMap map{model, {}, {}};
    const auto bindings = value.find("bindings");
    if (bindings == value.end() || !bindings->is_array()) return map;
    for (const Json& entry : *bindings) {
        if (!entry.is_object()) {
            damaged = true;
            continue;
        }
        // bind replaces an earlier binding of the same control, so of two entries for one control
        // the later wins, at the place of the first.
        if (auto read = readBinding(model, entry))
            map = map.bind(read->first, read->second);
        else
            map.unread.push_back(entry);
    }
    return map;
}

}  // namespace

ControllerMapStore::ControllerMapStore(SupportDirectory supportDirectory, FlushedWrite write)
    : supportDirectory_(std::move(supportDirectory)), write_(std::move(write)) {}

ControllerMapStore::FlushedWrite ControllerMapStore::atomicWrite() {
    // The lambda captures nothing and takes its arguments by value, so the coroutine does not
    // depend on the function object or on the caller's variables after it suspends.
    return [](QString path, QByteArray bytes) -> QCoro::Task<void> {
        AtomicJsonFile file(path);
        co_await file.writeBytes(std::move(bytes));
    };
}

QCoro::Task<QString> ControllerMapStore::path() const {
    const QString support = co_await supportDirectory_();
    co_return support + QStringLiteral("/kivo_dj/controller_maps.json");
}

ControllerMaps ControllerMapStore::decode(const Json& file, bool& damaged) {
    ControllerMaps maps;
    // The tests run in this order because the const operator[] may be used only on an object that
    // has the key. Without a whole version nothing else is read, and the result is empty maps at
    // the default version 1.
    const auto version = file.is_object() && file.contains("version") ? wholeOf(file["version"]) : std::nullopt;
    if (!version) {
        damaged = true;
        return maps;
    }
    // Kept as read, even above 1, so that encode writes the same number back.
    maps.version = *version;
    const auto models = file.find("maps");
    // A missing or null "maps" is an empty store and not damage; any other value that is not an
    // object is.
    if (models != file.end() && !models->is_null()) {
        if (!models->is_object()) {
            damaged = true;
        } else {
            for (const auto& [model, value] : models->items()) {
                if (!value.is_object()) {
                    damaged = true;
                    continue;
                }
                maps = maps.withMap(readMap(QString::fromStdString(model), value, damaged));
            }
        }
    }
    const auto disabled = file.find("disabledInputs");
    if (disabled != file.end() && disabled->is_array())
        for (const Json& key : *disabled)
            if (key.is_string()) maps.disabledInputs.insert(QString::fromStdString(key.get<std::string>()));
    return maps;
}

QByteArray ControllerMapStore::encode(const ControllerMaps& maps) {
    Json file = Json::object();
    file["version"] = maps.version;
    Json models = Json::object();
    for (const ControllerMap& map : maps.maps) {
        // A model with nothing bound and nothing unread leaves no trace in the file.
        if (map.bindings.empty() && map.unread.empty()) continue;
        Json bindings = Json::array();
        for (const auto& [control, binding] : map.bindings) {
            // ordered_json writes keys in the order they are added. Changing that order changes
            // the text, and load compares this text with the file's.
            Json entry = Json::object();
            entry["channel"] = control.channel;
            entry["message"] = midiMessageName(control.message).toStdString();
            entry["number"] = control.number;
            entry["actionId"] = binding.actionId.toStdString();
            entry["type"] = controlTypeName(binding.type).toStdString();
            if (binding.encoding) entry["encoding"] = relativeEncodingName(*binding.encoding).toStdString();
            bindings.push_back(std::move(entry));
        }
        // Unread entries go behind the readable ones: a file with A, X, B where X is unreadable is
        // written as A, B, X.
        for (const Json& entry : map.unread) bindings.push_back(entry);
        Json model = Json::object();
        model["bindings"] = std::move(bindings);
        models[map.model.toStdString()] = std::move(model);
    }
    file["maps"] = std::move(models);
    Json disabled = Json::array();
    // The set gives its keys sorted and without duplicates, so equal sets give equal text.
    for (const QString& key : maps.disabledInputs) disabled.push_back(key.toStdString());
    file["disabledInputs"] = std::move(disabled);
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw.
    const std::string text = file.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace {

// The file stays in place until the next save copies it to ".kept".
void reportDamaged(const QString& file) {
    qWarning().noquote() << "controller_map_store: damaged file" << file << "is copied to"
                         << file + QStringLiteral(".kept") << "before the next save";
    SetAsideNotices::instance().add(QFileInfo(file).fileName());
}

}  // namespace

QCoro::Task<ControllerMaps> ControllerMapStore::load() {
    // Each load judges the file anew, so the outcome of an earlier one must not linger.
    keepCopy_ = false;
    const QString file = co_await path();
    // No file yet means empty maps, and there is nothing to copy aside.
    if (!QFileInfo::exists(file)) co_return ControllerMaps{};
    QFile reader(file);
    if (!reader.open(QIODevice::ReadOnly)) {
        // The file exists but its content is unknown, so it must not be overwritten without a
        // copy. It is not reported as damaged.
        keepCopy_ = true;
        co_return ControllerMaps{};
    }
    const QByteArray text = reader.readAll();
    // readAll returns whatever it got and does not signal a failure itself. Without this test a
    // text cut short would pass for the whole file.
    if (reader.error() != QFileDevice::NoError) {
        keepCopy_ = true;
        co_return ControllerMaps{};
    }
    Json decoded;
    try {
        decoded = parseJson<Json>(std::string_view(text.constData(), std::size_t(text.size())));
    } catch (const nlohmann::json::exception&) {
        // Malformed text, or a number too large for a double.
        keepCopy_ = true;
    } catch (const JsonTooDeepError&) {
        keepCopy_ = true;
    }
    // The earlier failures have already returned, so on this path the flag stands for a parse that
    // threw.
    if (keepCopy_) {
        reportDamaged(file);
        co_return ControllerMaps{};
    }
    bool damaged = false;
    ControllerMaps maps = decode(decoded, damaged);
    if (damaged) reportDamaged(file);
    // A file of a newer version or with dropped parts is copied aside, unless the store would
    // write back exactly its text: a copy made earlier is then not replaced by a stripped one.
    if ((damaged || maps.version > 1) && encode(maps) != text) keepCopy_ = true;
    co_return maps;
}

QCoro::Task<void> ControllerMapStore::save(ControllerMaps maps) {
    const QString file = co_await path();
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) throw std::runtime_error(("Cannot create the folder " + folder).toStdString());
    // The copy comes before the write. If any step of it throws, the file is still untouched and
    // keepCopy_ stays set, so the next save tries again.
    if (keepCopy_ && QFileInfo::exists(file)) {
        const QString kept = file + QStringLiteral(".kept");
        // QFile::copy does not overwrite an existing target, so an older copy has to go first.
        if (QFileInfo::exists(kept) && !QFile::remove(kept))
            throw std::runtime_error(("Cannot replace " + kept).toStdString());
        if (!QFile::copy(file, kept)) throw std::runtime_error(("Cannot copy " + file + " to " + kept).toStdString());
    }
    co_await write_(file, encode(maps));
    // Reached only when the write did not throw. After a failed write the flag stays set and the
    // next save makes the copy again.
    keepCopy_ = false;
}

}  // namespace quorvalen
