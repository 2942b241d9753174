#pragma once

#include <memory>

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace quorvalen {

class PreferenceStore;

// Connection passwords per processor, kept only as salted one-way digests.
class ProcessorPasswordStore {
public:
    virtual ~ProcessorPasswordStore() = default;
    // Stores a new entry for the processor, replacing any earlier one.
    virtual QCoro::Task<void> enroll(QString remoteId, QString password) = 0;
    // The stored entry (salt and digest), or none.
    virtual QCoro::Task<std::optional<QString>> passwordFor(QString remoteId) = 0;
    virtual QCoro::Task<void> clear(QString remoteId) = 0;
};

// The store on the application's preferences: one text entry under "dc_pw_" + the radio identifier,
// "pbkdf2-sha256$<iterations>$<salt>$<digest>" with salt and digest in Base64. Never the password.
class PrefsPasswordStore : public ProcessorPasswordStore {
public:
    static constexpr int kIterations = 60000;
    // An entry asking for more is damaged: deriving it would hold the event loop for minutes.
    static constexpr int kMaxIterations = 1000000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kDigestBytes = 32;

    explicit PrefsPasswordStore(PreferenceStore& preferences) : preferences_(preferences) {}
    // Keeps the preferences alive as long as the store: the app-wide connection outlives the root.
    explicit PrefsPasswordStore(std::shared_ptr<PreferenceStore> preferences)
        : owned_(std::move(preferences)), preferences_(*owned_) {}

    static std::string keyFor(const QString& remoteId) { return ("dc_pw_" + remoteId).toStdString(); }
    // A new entry for the password with a fresh random salt.
    static QString makeEntry(const QString& password);
    // Whether the typed password gives the entry's digest with the entry's salt. A damaged entry matches nothing.
    static bool matches(const QString& entry, const QString& typed);

    QCoro::Task<void> enroll(QString remoteId, QString password) override;
    QCoro::Task<std::optional<QString>> passwordFor(QString remoteId) override;
    QCoro::Task<void> clear(QString remoteId) override;

private:
    std::shared_ptr<PreferenceStore> owned_;
    PreferenceStore& preferences_;
};

}  // namespace quorvalen
