/*
 * Keeps named processor configurations as JSON files in one folder and turns them back into
 * values. Saving builds the document, writes it atomically and returns what read makes of the new
 * file, so the caller gets exactly what a later listing would show. Listing runs read over the
 * folder; where it finds no configuration, damagedConfiguration looks at the bytes again to choose
 * between renaming the file and leaving it alone. stateToJson and stateFromJson describe the same
 * layout and have to change together.
 */
#include "screens/device_control/services/saved_configuration_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json/bounded_json.h"
#include "core/storage/atomic_file.h"
#include "core/storage/set_aside.h"
#include "screens/device_control/models/processor_snapshot_json.h"

namespace quorvalen {

using nlohmann::ordered_json;

const QString SavedConfigurationStore::kFolderName = QStringLiteral("configuracoes_do_processador");
const QString SavedConfigurationStore::kFormat = QStringLiteral("quorvalen.processor_configuration");

namespace {

constexpr const char* kTag = "saved_configuration_store:";

// A file of the folder that did not read as a configuration and is not some other JSON document: its
// bytes are not a JSON object, or it names the configuration format with fields that do not read.
bool damagedConfiguration(const QString& path) {
    QFile file(path);
    // A file that cannot be opened is not called damaged, since nothing is known about its
    // contents; it keeps its name.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    const ordered_json root = parseJsonOrDiscarded<ordered_json>(std::string_view(bytes.constData(), bytes.size()));
    if (root.is_discarded() || !root.is_object()) return true;
    const auto format = root.find("format");
    // This is asked after read has already refused the file, so a matching format means that one
    // of the other required fields is missing or malformed. Any other format belongs to some other
    // document.
    return format != root.end() && format->is_string() && format->get<std::string>() == SavedConfigurationStore::kFormat.toStdString();
}

const char* const kNotice = "Arquivo de configuração do Quorvalen. Não abre no Vesmira.";

std::string utf8(const QString& text) { return text.toStdString(); }

ordered_json optionalText(const std::optional<QString>& text) {
    return text ? ordered_json(utf8(*text)) : ordered_json(nullptr);
}

ordered_json stateToJson(const ProcessorSnapshot& snapshot) {
    ordered_json state = processorSnapshotToJson(snapshot);
    // Null records that the snapshot has no input source; stateFromJson takes anything but text as
    // none.
    state["input_source"] =
        snapshot.inputSource() ? ordered_json(utf8(inputSourceName(*snapshot.inputSource()))) : ordered_json(nullptr);
    if (!snapshot.routing()) {
        state["routing"] = nullptr;
    } else {
        ordered_json routing = ordered_json::object();
        for (InputSource source : kInputSources) {
            // The wires are listed in the snapshot's channel order and carry no channel number, so
            // the position in the array is the only link between a wire and its channel.
            ordered_json wires = ordered_json::array();
            for (const ChannelState& channel : snapshot.channels()) {
                const std::optional<int> wire = snapshot.routing()->wireOf(source, channel.index);
                wires.push_back(wire ? ordered_json(*wire) : ordered_json(nullptr));
            }
            routing[utf8(inputSourceName(source))] = std::move(wires);
        }
        state["routing"] = std::move(routing);
    }
    return state;
}

// The state object against a profile: master, channels, input source and routing.
std::optional<ProcessorSnapshot> stateFromJson(const ordered_json& state, const ProcessorProfile& profile) {
    std::optional<ProcessorSnapshot> snapshot = processorSnapshotFromJson(state, profile);
    if (!snapshot) return std::nullopt;
    std::optional<InputSource> source;
    // A missing or non-text input source still lets the state load without one, whereas malformed
    // routing below refuses the whole state.
    if (const auto it = state.find("input_source"); it != state.end() && it->is_string())
        source = inputSourceFromName(QString::fromStdString(it->get<std::string>()));
    std::optional<OutputRouting> routing;
    // Missing and null both mean that the routing is unknown, and the snapshot is then returned
    // without a table.
    if (const auto it = state.find("routing"); it != state.end() && !it->is_null()) {
        if (!it->is_object()) return std::nullopt;
        OutputRouting table;
        for (InputSource source : kInputSources) {
            // Each input source needs its own list, exactly as long as the profile has channels:
            // with 8 channels, a list of 7 refuses the state.
            const auto list = it->find(utf8(inputSourceName(source)));
            if (list == it->end() || !list->is_array() || static_cast<int>(list->size()) != profile.channels)
                return std::nullopt;
            std::vector<int> wires;
            for (const ordered_json& wire : *list) {
                // One entry that is not an integer refuses the state, so a partly filled table
                // never reaches a snapshot.
                if (!wire.is_number_integer()) return std::nullopt;
                wires.push_back(wire.get<int>());
            }
            table.bySource[source] = std::move(wires);
        }
        routing = std::move(table);
    }
    return snapshot->withInputSource(source).withRouting(std::move(routing));
}

// The stamp stops at the minute: 14:07:10 and 14:07:50 both end in "-1407". Two saves of one name
// can therefore ask for the same file, which save resolves with a number.
QString stampOf(const QDateTime& local) { return local.toString(QStringLiteral("yyyyMMdd-HHmm")); }

}  // namespace

SavedConfigurationStore::SavedConfigurationStore(std::function<QString()> folder, std::function<QDateTime()> clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {}

SavedConfigurationStore SavedConfigurationStore::forDocuments(const QString& documentsDirectory) {
    const QString folder = documentsDirectory + QLatin1Char('/') + kFolderName;
    // The folder is captured by value and stays fixed, while the clock is asked anew at each save.
    return SavedConfigurationStore([folder] { return folder; }, [] { return QDateTime::currentDateTime(); });
}

QString SavedConfigurationStore::safeFileName(const QString& name) {
    static const std::pair<const char16_t*, char> accents[] = {
        {u"áàâãä", 'a'}, {u"éèêë", 'e'}, {u"íìîï", 'i'}, {u"óòôõö", 'o'}, {u"úùûü", 'u'}, {u"ç", 'c'}, {u"ñ", 'n'}};
    QString text = name.toLower();
    // Lowering the case first lets the table list small letters only. Accents must go before the
    // next pattern, which would turn them into dashes: "Som Ação 2" becomes "som acao 2" and then
    // "som-acao-2".
    for (const auto& [letters, plain] : accents)
        for (const char16_t* c = letters; *c; ++c) text.replace(QChar(*c), QLatin1Char(plain));
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    text.replace(others, QStringLiteral("-"));
    static const QRegularExpression edges(QStringLiteral("^-+|-+$"));
    text.remove(edges);
    // The cut can fall right behind a dash, so the end is cleaned once more: if the 40th character
    // is a dash, 39 characters remain.
    if (text.size() > 40) {
        text.truncate(40);
        static const QRegularExpression trailing(QStringLiteral("-+$"));
        text.remove(trailing);
    }
    return text.isEmpty() ? QStringLiteral("configuracao") : text;
}

std::optional<SavedConfiguration> SavedConfigurationStore::read(const QString& path) {
    QFile file(path);
    // Failing to open throws, while unsuitable contents return none. list depends on the
    // difference: the first leaves the file in place, the second leads to the damage check.
    if (!file.open(QIODevice::ReadOnly))
        throw SavedConfigurationError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    const ordered_json root = parseJsonOrDiscarded<ordered_json>(std::string_view(bytes.constData(), bytes.size()));
    if (root.is_discarded() || !root.is_object()) return std::nullopt;

    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = root.find(key);
        if (it == root.end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const auto format = text("format");
    const auto name = text("name");
    const auto modelName = text("model_name");
    const auto channels = root.find("channels");
    const auto savedAtText = text("saved_at");
    // Comparing an empty optional with kFormat gives unequal, so a missing format is refused here
    // too.
    if (format != kFormat || !name || !modelName || channels == root.end() || !channels->is_number_integer() ||
        !savedAtText)
        return std::nullopt;
    const QDateTime savedAt = QDateTime::fromString(*savedAtText, Qt::ISODateWithMs);
    if (!savedAt.isValid()) return std::nullopt;

    SavedConfiguration configuration;
    configuration.file = path;
    configuration.name = *name;
    configuration.modelName = *modelName;
    configuration.channels = channels->get<int>();
    configuration.savedAt = savedAt;
    // The model is not required: without a known one the profile stays null and the file is still
    // listed by its stored name, but no state is read.
    if (const auto model = text("model")) configuration.profile = ProcessorProfile::byModelName(*model);
    configuration.firmware = text("firmware");
    const auto version = root.find("version");
    // Another version keeps the entry in the list without a snapshot, because the layout of its
    // state is not known here.
    const bool versionOne = version != root.end() && version->is_number_integer() && version->get<long long>() == 1;
    if (configuration.profile && versionOne)
        if (const auto state = root.find("state"); state != root.end())
            configuration.snapshot = stateFromJson(*state, *configuration.profile);
    return configuration;
}

std::vector<SavedConfiguration> SavedConfigurationStore::list() const {
    const QDir dir(folder_());
    if (!dir.exists()) return {};
    std::vector<SavedConfiguration> configurations;
    // The entries are collected before the loop starts, so renaming a file inside it does not
    // disturb the iteration. Hidden files are included.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!entry.filePath().endsWith(QLatin1String(".json"))) continue;
        try {
            if (auto configuration = read(entry.filePath())) configurations.push_back(std::move(*configuration));
            else if (damagedConfiguration(entry.filePath())) setFileAside(entry.filePath(), kTag);
        } catch (const SavedConfigurationError& error) {
            qWarning().noquote() << kTag << "left out:" << error.what();
        }
    }
    // The sort is stable, so configurations saved at the same instant keep the name order of the
    // directory listing.
    std::stable_sort(configurations.begin(), configurations.end(),
                     [](const SavedConfiguration& a, const SavedConfiguration& b) { return a.savedAt > b.savedAt; });
    return configurations;
}

SavedConfiguration SavedConfigurationStore::save(const QString& fullReading,
                                                 const std::optional<ProcessorIdentity>& identity, const QString& name,
                                                 const ProcessorSnapshot& snapshot) const {
    const QString folder = folder_();
    if (!QDir().mkpath(folder)) throw SavedConfigurationError("cannot create " + folder.toStdString());
    // The clock is read once, so the stamp in the file name and saved_at describe the same moment.
    const QDateTime local = clock_();

    const QString base = safeFileName(name) + QLatin1Char('-') + stampOf(local);
    QString path = folder + QLatin1Char('/') + base + QStringLiteral(".json");
    // An existing file is not reused: if the plain name is taken, "-2" is tried, then "-3", until
    // a free one is found.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".json");

    const ProcessorProfile& profile = snapshot.profile();
    // An ordered object keeps the keys as inserted, which puts the format and the name at the top
    // of the file and the long reading at its end.
    ordered_json root = ordered_json::object();
    root["format"] = utf8(kFormat);
    root["version"] = 1;
    root["notice"] = kNotice;
    root["name"] = utf8(name);
    root["model"] = utf8(processorModelName(profile.model));
    root["model_name"] = utf8(profile.modelName);
    root["channels"] = profile.channels;
    root["device_model"] = identity ? optionalText(identity->deviceModel) : ordered_json(nullptr);
    root["firmware"] = identity ? optionalText(identity->firmware) : ordered_json(nullptr);
    // Stored in UTC, unlike the local stamp in the file name, so the order in list does not depend
    // on the time zone at saving.
    root["saved_at"] = utf8(local.toUTC().toString(Qt::ISODateWithMs));
    root["state"] = stateToJson(snapshot);
    // The reading is archived as text; read does not load it, and the snapshot comes from "state"
    // alone.
    root["full_reading"] = utf8(fullReading);

    QString error;
    if (!writeFileAtomically(path, QByteArray::fromStdString(root.dump(2)), &error))
        throw SavedConfigurationError("cannot write " + path.toStdString() + ": " + error.toStdString());
    std::optional<SavedConfiguration> saved = read(path);
    if (!saved) throw SavedConfigurationError("the saved file does not read back: " + path.toStdString());
    return std::move(*saved);
}

void SavedConfigurationStore::remove(const SavedConfiguration& configuration) const {
    QFile file(configuration.file);
    // A file that is already gone counts as removed, so removing twice does not throw.
    if (file.exists() && !file.remove())
        throw SavedConfigurationError("cannot delete " + configuration.file.toStdString() + ": " +
                                      file.errorString().toStdString());
}

}  // namespace quorvalen
