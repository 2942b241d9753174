// Shared by the fuzz targets: the input as the text types the parsers take, and quiet logging.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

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

}  // namespace quorvalen::fuzz
