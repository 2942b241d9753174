/*
 * Keeps a salted PBKDF2-SHA256 digest per processor id in the preferences instead of the password.
 * makeEntry() builds the text that enroll() stores and passwordFor() returns, and matches()
 * derives the digest again from a typed password to compare it with such an entry.
 */
#include "screens/device_control/services/processor_password_store.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include "core/storage/preference_store.h"

namespace quorvalen {

namespace {
const QString kScheme = QStringLiteral("pbkdf2-sha256");

QByteArray digestOf(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              PrefsPasswordStore::kDigestBytes);
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // Every byte is visited and the differences are collected, so the time taken does not reveal
    // where the first mismatch lies.
    for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}
}  // namespace

QString PrefsPasswordStore::makeEntry(const QString& password) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray digest = digestOf(password, salt, kIterations);
    // The four fields are scheme, iterations, salt and digest. Base64 never contains '$', so
    // splitting gives exactly four parts again.
    return QStringList{kScheme, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(digest.toBase64())}
        .join(QLatin1Char('$'));
}

bool PrefsPasswordStore::matches(const QString& entry, const QString& typed) {
    const QStringList parts = entry.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The count comes from the entry, so digests made with another count still verify; the upper
    // limit bounds the work an altered entry can demand.
    if (!ok || iterations <= 0 || iterations > kMaxIterations) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray stored = QByteArray::fromBase64(parts[3].toLatin1());
    // Also catches damaged Base64 that decodes too short.
    if (salt.size() < kSaltBytes || stored.size() != kDigestBytes) return false;
    return sameBytes(digestOf(typed, salt, iterations), stored);
}

QCoro::Task<void> PrefsPasswordStore::enroll(QString remoteId, QString password) {
    // A failed write is only logged, and the task still completes normally.
    if (!preferences_.setString(keyFor(remoteId), makeEntry(password).toStdString()))
        qWarning().noquote() << QStringLiteral("processor_password_store: the entry for ") + remoteId +
                                    QStringLiteral(" could not be stored");
    co_return;
}

QCoro::Task<std::optional<QString>> PrefsPasswordStore::passwordFor(QString remoteId) {
    const auto stored = preferences_.getString(keyFor(remoteId));
    if (!stored) co_return std::nullopt;
    // This is the encoded entry, to be checked with matches(), not the typed password.
    co_return QString::fromStdString(*stored);
}

QCoro::Task<void> PrefsPasswordStore::clear(QString remoteId) {
    preferences_.remove(keyFor(remoteId));
    co_return;
}

}  // namespace quorvalen
