/*
 * Loads, saves and clears one keychain entry, each through a QtKeychain job awaited as a
 * coroutine. A job that fails is not thrown: load answers with no token, and save and clear simply
 * end.
 */
#include "cloud_auth/keychain_refresh_token_store.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <memory>
#include <qt6keychain/keychain.h>

namespace quorvalen::plugins {
namespace {

template <typename JobType>
std::unique_ptr<JobType, void (*)(JobType*)> makeJob(const QString& key) {
    auto* job = new JobType(QLatin1String(KeychainRefreshTokenStore::kService));
    // By default a job deletes itself once finished, which would leave error() and textData()
    // reading a destroyed object.
    job->setAutoDelete(false);
    job->setKey(key);
    // The coroutine can resume inside the job's own finished signal, so deletion has to wait for
    // the event loop.
    return {job, [](JobType* done) { done->deleteLater(); }};
}

// Runs the job to its end; false (logged without any secret) when the keychain refused.
QCoro::Task<bool> finished(QKeychain::Job& job, const char* what) {
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    if (job.error() == QKeychain::NoError) co_return true;
    // A missing entry is an ordinary outcome, as on a first run, and is not logged.
    if (job.error() != QKeychain::EntryNotFound)
        qWarning().noquote() << "cloud_auth: keychain" << what << "failed:" << job.errorString();
    co_return false;
}

}  // namespace

QCoro::Task<std::optional<QString>> KeychainRefreshTokenStore::load() {
    auto job = makeJob<QKeychain::ReadPasswordJob>(key_);
    if (!co_await finished(*job, "read")) co_return std::nullopt;
    const QString token = job->textData();
    if (token.isEmpty()) co_return std::nullopt;
    co_return token;
}

QCoro::Task<void> KeychainRefreshTokenStore::save(QString refreshToken) {
    auto job = makeJob<QKeychain::WritePasswordJob>(key_);
    job->setTextData(refreshToken);
    co_await finished(*job, "write");
}

QCoro::Task<void> KeychainRefreshTokenStore::clear() {
    auto job = makeJob<QKeychain::DeletePasswordJob>(key_);
    co_await finished(*job, "delete");
}

}  // namespace quorvalen::plugins
