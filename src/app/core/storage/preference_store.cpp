/*
 * Keeps the preferences as one JSON object in memory and writes the whole object out on a change.
 * load() fills values_, the getters look only there, and the changing methods edit values_ and
 * then call persist(). They copy values_ beforehand and put the copy back when the write is
 * refused, so memory does not run ahead of the file. readable_ and unreadableKept_ carry the
 * outcome of load() over to persist(), which must not overwrite a file that could not be read
 * until it has been renamed aside.
 */
#include "core/storage/preference_store.h"

#include <QDebug>
#include <QFile>

#include "core/json/bounded_json.h"
#include "core/storage/atomic_file.h"
#include "core/storage/set_aside.h"

namespace quorvalen {

PreferenceStore::PreferenceStore(QString filePath) : filePath_(std::move(filePath)) {}

void PreferenceStore::load() {
    values_ = nlohmann::json::object();
    readable_ = true;
    unreadableKept_ = false;
    QFile file(filePath_);
    // No file yet is the normal first start: the store is empty and still counts as readable.
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        // unreadableKept_ stays false here, which makes the first persist() move the file aside.
        readable_ = false;
        qWarning().noquote() << "preference_store: cannot open" << filePath_;
        return;
    }
    const QByteArray bytes = file.readAll();
    auto parsed = parseJsonOrDiscarded(std::string_view(bytes.constData(), bytes.size()));
    // Valid JSON that is not an object, such as a list, is treated as damaged too, since values_
    // must be an object.
    if (parsed.is_discarded() || !parsed.is_object()) {
        readable_ = false;
        qWarning().noquote() << "preference_store: unreadable file" << filePath_;
        // Windows does not rename a file that is still open here.
        file.close();
        // If the rename fails the flag stays false, and persist() tries again before it writes.
        unreadableKept_ = !setFileAside(filePath_, "preference_store:").isEmpty();
        return;
    }
    values_ = std::move(parsed);
}

bool PreferenceStore::contains(const std::string& key) const { return values_.contains(key); }

std::optional<nlohmann::json> PreferenceStore::getJson(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> PreferenceStore::getString(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<long long> PreferenceStore::getInt(const std::string& key) const {
    auto it = values_.find(key);
    // A number stored as 3.0 is a float to the parser and gives nullopt here; getDouble() accepts
    // both 3 and 3.0.
    if (it == values_.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<long long>();
}

std::optional<double> PreferenceStore::getDouble(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<bool> PreferenceStore::getBool(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<std::vector<std::string>> PreferenceStore::getStringList(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : *it) {
        // One item of another type rejects the whole list rather than giving a shortened one.
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::vector<std::string> PreferenceStore::keys() const {
    std::vector<std::string> out;
    for (auto it = values_.begin(); it != values_.end(); ++it) out.push_back(it.key());
    return out;
}

bool PreferenceStore::setJson(const std::string& key, nlohmann::json value) {
    // Copies the whole object, so a failed write can also undo the adding of a new key.
    auto previous = values_;
    values_[key] = std::move(value);
    if (persist()) return true;
    values_ = std::move(previous);
    return false;
}

bool PreferenceStore::remove(const std::string& key) {
    // An absent key is already the wanted result, so nothing is written.
    if (!values_.contains(key)) return true;
    auto previous = values_;
    values_.erase(key);
    if (persist()) return true;
    values_ = std::move(previous);
    return false;
}

std::optional<std::string> PreferenceStore::setValueAside(const std::string& key, const char* tag) {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    const std::string base = key + ".unreadable";
    std::string target = base;
    // With "theme.unreadable" taken, "theme" goes to "theme.unreadable-2", so an earlier kept
    // value is not overwritten.
    for (int n = 2; values_.contains(target); ++n) target = base + "-" + std::to_string(n);
    // Must come before the move below, or the rollback would restore an emptied value.
    auto previous = values_;
    values_[target] = std::move(*it);
    values_.erase(key);
    if (!persist()) {
        values_ = std::move(previous);
        qWarning().noquote() << tag << "cannot set the damaged value aside:" << QString::fromStdString(key);
        return std::nullopt;
    }
    qWarning().noquote() << tag << "damaged value" << QString::fromStdString(key) << "kept as"
                         << QString::fromStdString(target) << "in" << filePath_;
    // Comes after the write, so the user is told only of a move that reached the file.
    SetAsideNotices::instance().add(QString::fromStdString(key));
    return target;
}

bool PreferenceStore::writeMany(const std::vector<std::pair<std::string, std::optional<nlohmann::json>>>& changes) {
    auto previous = values_;
    for (const auto& [key, value] : changes) {
        // Changes apply in order, so the last entry for a repeated key wins.
        if (value) values_[key] = *value;
        else values_.erase(key);
    }
    // Changes that leave everything as it was succeed without touching the file.
    if (values_ == previous) return true;
    if (persist()) return true;
    values_ = std::move(previous);
    return false;
}

bool PreferenceStore::persist() {
    if (writesFail_) {
        qWarning().noquote() << "preference_store: write refused";
        return false;
    }
    // The first write after an unreadable load keeps that file aside instead of replacing it.
    if (!readable_ && !unreadableKept_) {
        // If the file has vanished meanwhile there is nothing to keep; if it cannot be renamed,
        // the write is refused to spare it.
        if (QFile::exists(filePath_) && setFileAside(filePath_, "preference_store:").isEmpty()) return false;
        // readable_ stays false until the next load(), so this flag is what prevents a second
        // rename.
        unreadableKept_ = true;
    }
    QString error;
    const std::string text = values_.dump(2);
    if (!writeFileAtomically(filePath_, QByteArray::fromStdString(text), &error)) {
        qWarning().noquote() << "preference_store: write failed:" << error;
        return false;
    }
    return true;
}

}  // namespace quorvalen
