/*
 * Replaces a JSON or byte file in one step and reads it back with strict checks. A write goes
 * through writeTemporary, then the optional check, then the rename, and an exception at one stage
 * keeps the later ones from running. Writes to one target must not overlap, since they share one
 * temporary path, and the object must outlive a write that is waiting for its check.
 */
#include "screens/kivo_dj/services/atomic_json_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/json/bounded_json.h"

namespace quorvalen {

namespace {

// Flush the QFile first: this syncs what the system already holds, not bytes still in Qt's buffer.
bool syncToDisk(QFile& file) {
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

}  // namespace

AtomicJsonFile::AtomicJsonFile(QString target, CheckHook check) : target_(std::move(target)), check_(std::move(check)) {}

QCoro::Task<void> AtomicJsonFile::writeJson(const nlohmann::json::object_t& map) {
    // dump throws on a string that is not valid UTF-8, before the disk is touched.
    const std::string text = nlohmann::json(map).dump();
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    auto writing = writeBytes(bytes);
    co_await std::move(writing);
}

void AtomicJsonFile::writeTemporary(const QByteArray& bytes) const {
    const QString folder = QFileInfo(target_).absolutePath();
    if (!QDir().mkpath(folder)) throw AtomicJsonFileError(QStringLiteral("Cannot create the folder ") + folder);
    QFile file(temporaryPath());
    // Truncating drops what an earlier failed write may have left under this name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AtomicJsonFileError(QStringLiteral("Cannot open ") + file.fileName() + QStringLiteral(": ") +
                                  file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush() || !syncToDisk(file)) {
        // Taken before close, which can change the file's error text.
        const QString reason = file.errorString();
        file.close();
        throw AtomicJsonFileError(QStringLiteral("Cannot write ") + file.fileName() + QStringLiteral(": ") + reason);
    }
    file.close();
}

QCoro::Task<void> AtomicJsonFile::writeBytes(QByteArray bytes) {
    writeTemporary(bytes);
    if (check_) co_await check_(temporaryPath());
    // With an error code, rename reports failure here instead of throwing its own exception type.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(temporaryPath().toStdU16String()),
                            std::filesystem::path(target_.toStdU16String()), error);
    if (error)
        throw AtomicJsonFileError(QStringLiteral("Cannot rename ") + temporaryPath() + QStringLiteral(" to ") + target_ +
                                  QStringLiteral(": ") + QString::fromStdString(error.message()));
}

nlohmann::json AtomicJsonFile::readJson() const {
    QFile file(target_);
    if (!file.open(QIODevice::ReadOnly))
        throw AtomicJsonFileError(QStringLiteral("Cannot read ") + target_ + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    // The decoded text is thrown away; decoding serves just to find invalid bytes before the
    // parser gets the original ones.
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)QString(decoder.decode(bytes));
    if (decoder.hasError()) throw AtomicJsonFileError(target_ + QStringLiteral(" is not UTF-8 text"));
    return parseJson(std::string_view(bytes.constData(), bytes.size()));
}

}  // namespace quorvalen
