#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace quorvalen {

class AtomicJsonFileError : public std::runtime_error {
public:
    explicit AtomicJsonFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Writes a file so that a reader never sees it half written: the bytes go to the target's path
// followed by ".tmp", are flushed and synced to the disk, may be checked, and replace the target
// by a rename. Every error reaches the caller; a failed write leaves the target as it was.
class AtomicJsonFile {
public:
    // Receives the temporary file's path before it replaces the target; throwing keeps the target.
    using CheckHook = std::function<QCoro::Task<void>(const QString& temporaryPath)>;

    explicit AtomicJsonFile(QString target, CheckHook check = {});

    const QString& target() const { return target_; }
    QString temporaryPath() const { return target_ + QStringLiteral(".tmp"); }

    QCoro::Task<void> writeJson(const nlohmann::json::object_t& map);
    QCoro::Task<void> writeBytes(QByteArray bytes);
    // Whatever JSON value the file holds; a missing file, bytes that are not UTF-8 or text that is
    // not JSON throw.
    nlohmann::json readJson() const;

private:
    void writeTemporary(const QByteArray& bytes) const;

    QString target_;
    CheckHook check_;
};

}  // namespace quorvalen
