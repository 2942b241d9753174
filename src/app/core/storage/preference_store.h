#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quorvalen {

// The key-value preference store: one JSON object in a file, rewritten atomically on each change.
// Reads of a missing key or of a value of another type give nullopt. A failed write returns false
// and leaves the previous file in place.
class PreferenceStore {
public:
    explicit PreferenceStore(QString filePath);

    // Reads the file; a malformed or too deeply nested file is renamed aside (setFileAside) and leaves
    // the store empty and readable() false; one that cannot be opened stays, and the first write renames
    // it aside rather than replacing it.
    void load();
    bool readable() const { return readable_; }
    const QString& filePath() const { return filePath_; }

    bool contains(const std::string& key) const;
    std::optional<nlohmann::json> getJson(const std::string& key) const;
    std::optional<std::string> getString(const std::string& key) const;
    std::optional<long long> getInt(const std::string& key) const;
    std::optional<double> getDouble(const std::string& key) const;
    std::optional<bool> getBool(const std::string& key) const;
    std::optional<std::vector<std::string>> getStringList(const std::string& key) const;
    std::vector<std::string> keys() const;

    bool setJson(const std::string& key, nlohmann::json value);
    bool setString(const std::string& key, const std::string& value) { return setJson(key, value); }
    bool setInt(const std::string& key, long long value) { return setJson(key, value); }
    bool setDouble(const std::string& key, double value) { return setJson(key, value); }
    bool setBool(const std::string& key, bool value) { return setJson(key, value); }
    bool setStringList(const std::string& key, const std::vector<std::string>& value) { return setJson(key, value); }
    bool remove(const std::string& key);
    // Moves a damaged value to key + ".unreadable" (then "-2", "-3", ...) in one write, logs both keys
    // with the tag and tells the user (SetAsideNotices). Gives the new key; none when nothing moved.
    std::optional<std::string> setValueAside(const std::string& key, const char* tag);
    // Sets (a value) or removes (nullopt) several keys in one write: all of them change or none.
    bool writeMany(const std::vector<std::pair<std::string, std::optional<nlohmann::json>>>& changes);

    // Makes later writes fail, as a full disk would (tests).
    void setWritesFailForTesting(bool fail) { writesFail_ = fail; }

private:
    bool persist();

    QString filePath_;
    nlohmann::json values_ = nlohmann::json::object();
    bool readable_ = true;
    bool unreadableKept_ = false;
    bool writesFail_ = false;
};

}  // namespace quorvalen
