// Shared by the fuzz targets: the input as the text types the parsers take, and quiet logging.
#pragma once

#include <QByteArray>
#include <QList>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "core/json/bounded_json.h"
#include "core/storage/preference_store.h"

namespace quorvalen::fuzz {

// The parsers log every refusal; at millions of inputs that would be most of the time spent.
inline void quietLogs() {
    static const bool installed = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)installed;
}

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

[[noreturn]] inline void fail(const char* what);

// Writes the input as the only file of a private folder, which it empties first; returns the folder.
inline QString folderWithInput(const QString& fileName, const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    QDir folder(dir.path());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) folder.remove(name);
    QFile file(folder.filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytesOf(data, size)) != qint64(size))
        fail("cannot write the input file");
    return dir.path();
}

// A broken invariant: reported and aborted, so that libFuzzer keeps the input and the replay fails.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char* what) {
    if (!condition) fail(what);
}

// The one application object, for code that posts events or asks for the application's folders.
inline void application() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A value as stored in the preference file: as a text, or when it starts with '=' the rest as the
// JSON value itself (as earlier builds stored some values). False for such a rest that is no JSON.
inline bool storeValue(PreferenceStore& store, const std::string& key, const QByteArray& value) {
    if (value.startsWith('=')) {
        const QByteArray rest = value.mid(1);
        const nlohmann::json json = parseJsonOrDiscarded(std::string_view(rest.constData(), rest.size()));
        if (json.is_discarded()) return false;
        check(store.setJson(key, json), "a write to a temporary folder failed");
    } else {
        check(store.setString(key, QString::fromUtf8(value).toStdString()), "a write to a temporary folder failed");
    }
    return true;
}

// A fresh preference file holding each value under its key (see storeValue); null when one is no JSON.
inline std::shared_ptr<PreferenceStore> storeWithValues(const std::vector<std::pair<std::string, QByteArray>>& values) {
    const QString path = folderWithInput(QStringLiteral("shared_preferences.json"), nullptr, 0) +
                         QStringLiteral("/shared_preferences.json");
    QFile::remove(path);
    auto store = std::make_shared<PreferenceStore>(path);
    store->load();
    for (const auto& [key, value] : values)
        if (!storeValue(*store, key, value)) return nullptr;
    return store;
}

inline std::shared_ptr<PreferenceStore> storeWithValue(const std::string& key, const std::uint8_t* data,
                                                       std::size_t size) {
    return storeWithValues({{key, bytesOf(data, size)}});
}

// The input's parts between lines of "----", at least count of them.
inline QList<QByteArray> partsOf(const std::uint8_t* data, std::size_t size, int count) {
    QList<QByteArray> parts{QByteArray()};
    bool fresh = true;
    for (const QByteArray& line : bytesOf(data, size).split('\n')) {
        if (line == "----") {
            parts.append(QByteArray());
            fresh = true;
            continue;
        }
        if (!fresh) parts.last().append('\n');
        parts.last().append(line);
        fresh = false;
    }
    while (parts.size() < count) parts.append(QByteArray());
    return parts;
}

}  // namespace quorvalen::fuzz
